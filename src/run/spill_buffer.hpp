// The output of one run while earlier runs have not printed yet: held in
// memory up to a limit, the rest in an unnamed temporary file.
#pragma once
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

namespace tovik {

class SpillBuffer : public std::streambuf {
public:
    explicit SpillBuffer(std::size_t memory_limit = std::size_t(1) << 20);
    ~SpillBuffer() override;
    SpillBuffer(const SpillBuffer&) = delete;
    SpillBuffer& operator=(const SpillBuffer&) = delete;

    // Writes everything held to `out`, in order. Throws std::runtime_error
    // when the temporary file cannot be written or read back.
    void copy_to(std::ostream& out);
    // Everything held so far, as one string; writing may go on after.
    std::string contents();
    bool empty() const { return held_.empty() && spilled_ == 0; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    void spill(const char* s, std::size_t n);
    std::size_t limit_;
    std::string held_;
    std::FILE* file_ = nullptr;
    std::size_t spilled_ = 0;
};

}  // namespace tovik
