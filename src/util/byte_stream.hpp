// Values written as their bytes into a string and read back: the layout of
// the checkpoint file and of the messages between the ranks of tovik-mpi,
// both read by the same build on the same kind of machine. A value is its
// bytes as they are in memory (little-endian on x86-64, no padding between
// values); a vector, an array or a string is a u64 count, then its values.
// And a 64-bit FNV-1a hash of bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tovik {

class ByteWriter {
public:
    template <class T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    template <class T>
    void put_vector(const std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        put<std::uint64_t>(v.size());
        bytes_.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    }
    template <class T>
    void put_array(const T* p, std::size_t n) {
        put<std::uint64_t>(n);
        bytes_.append(reinterpret_cast<const char*>(p), n * sizeof(T));
    }
    void put_string(std::string_view s) {
        put<std::uint64_t>(s.size());
        bytes_.append(s.data(), s.size());
    }
    // Bytes without a count: the last thing written, read back by rest().
    void put_rest(std::string_view s) { bytes_.append(s.data(), s.size()); }
    std::string& bytes() { return bytes_; }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Reads what a ByteWriter wrote; throws std::runtime_error when the bytes
// end before what is read.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    template <class T>
    T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        std::memcpy(&v, take(sizeof(T)), sizeof(T));
        return v;
    }
    // Into v, which may be a plain array.
    template <class T>
    void get_into(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(&v, take(sizeof(T)), sizeof(T));
    }
    template <class T>
    std::vector<T> get_vector() {
        const auto n = count(sizeof(T));
        std::vector<T> v(n);
        if (n > 0) std::memcpy(v.data(), take(n * sizeof(T)), n * sizeof(T));
        return v;
    }
    // Exactly n values into p; throws when another count was written.
    template <class T>
    void get_array(T* p, std::size_t n) {
        if (count(sizeof(T)) != n) throw std::runtime_error("a table of another size than expected");
        if (n > 0) std::memcpy(p, take(n * sizeof(T)), n * sizeof(T));
    }
    std::string get_string() {
        const auto n = count(1);
        return std::string(take(n), n);
    }
    // A string's bytes where they are, without a copy.
    std::string_view get_view() {
        const auto n = count(1);
        return std::string_view(take(n), n);
    }
    // Every byte not read yet (what put_rest wrote).
    std::string_view rest() {
        const std::string_view r = bytes_.substr(pos_);
        pos_ = bytes_.size();
        return r;
    }
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    std::size_t count(std::size_t size) {
        const auto n = get<std::uint64_t>();
        if (n > (bytes_.size() - pos_) / size) ended();
        return static_cast<std::size_t>(n);
    }
    const char* take(std::size_t n) {
        if (n > bytes_.size() - pos_) ended();
        const char* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    [[noreturn]] static void ended() { throw std::runtime_error("the bytes end early"); }
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// FNV-1a, 64 bits (Fowler, Noll and Vo), continued from `h`.
inline std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

}  // namespace tovik
