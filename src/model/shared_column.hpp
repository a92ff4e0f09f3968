// A column of the study that copies of a record share until one of them
// writes to it: runs of one study hold the data once and own only what they
// change (the shuffled trait, imputed genotypes).
#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace tovik {

template <class T>
class SharedColumn {
public:
    SharedColumn() : p_(std::make_shared<std::vector<T>>()) {}

    std::size_t size() const { return p_->size(); }
    const T* data() const { return p_->data(); }
    const T& operator[](std::size_t i) const { return (*p_)[i]; }

    void set(std::size_t i, T v) { own()[i] = v; }
    // Whether the two hold the one column (neither has written to it since).
    bool same_as(const SharedColumn& o) const { return p_ == o.p_; }
    // Holds `values` alone from now on.
    void assign(std::vector<T> values) { p_ = std::make_shared<std::vector<T>>(std::move(values)); }
    void push_back(T v) { own().push_back(v); }
    void reserve(std::size_t n) { own().reserve(n); }
    void resize(std::size_t n) { own().resize(n); }

private:
    // The only writer of a column is the record that holds it, so a column
    // held once can be written in place; otherwise it is copied first.
    std::vector<T>& own() {
        if (p_.use_count() > 1) p_ = std::make_shared<std::vector<T>>(*p_);
        return *p_;
    }
    std::shared_ptr<std::vector<T>> p_;
};

}  // namespace tovik
