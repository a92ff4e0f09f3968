/*
 * Collects stream output in a string until a write would pass the limit, then sends that write and
 * all later ones to a temporary file. The string stays where it is, so the full output is the
 * string followed by the file, and copy_to depends on that order. Reading back moves the file
 * position, which is why copy_to ends by seeking to the end again.
 */
#include "run/spill_buffer.hpp"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tovik {

SpillBuffer::SpillBuffer(std::size_t memory_limit) : limit_(memory_limit) {}

SpillBuffer::~SpillBuffer() {
    if (file_) std::fclose(file_);
}

// No put area is set up, so single characters arrive here and go through xsputn. An end-of-file
// argument carries no character and just reports success.
SpillBuffer::int_type SpillBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
}

std::streamsize SpillBuffer::xsputn(const char* s, std::streamsize n) {
    const auto k = static_cast<std::size_t>(n);
    // A write is never split. With a limit of 10 and 8 bytes held, a write of 3 goes whole to the
    // file, and a later write of 1 follows it there although it would fit, which keeps the order.
    if (file_ == nullptr && held_.size() + k <= limit_) held_.append(s, k);
    else spill(s, k);
    return n;
}

void SpillBuffer::spill(const char* s, std::size_t n) {
    if (file_ == nullptr) {
        file_ = std::tmpfile();
        if (file_ == nullptr) throw std::runtime_error("cannot make a temporary file for the output of a run");
    }
    if (std::fwrite(s, 1, n, file_) != n)
        throw std::runtime_error("cannot write the output of a run to a temporary file");
    spilled_ += n;
}

void SpillBuffer::copy_to(std::ostream& out) {
    out.write(held_.data(), static_cast<std::streamsize>(held_.size()));
    if (file_ == nullptr) return;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot read back the output of a run");
    char chunk[1 << 16];
    std::size_t left = spilled_;
    while (left > 0) {
        const std::size_t got = std::fread(chunk, 1, std::min(left, sizeof chunk), file_);
        if (got == 0) throw std::runtime_error("cannot read back the output of a run");
        out.write(chunk, static_cast<std::streamsize>(got));
        left -= got;
    }
    // Writing may follow: it goes on at the end.
    if (std::fseek(file_, 0, SEEK_END) != 0) throw std::runtime_error("cannot read back the output of a run");
}

std::string SpillBuffer::contents() {
    std::ostringstream s;
    copy_to(s);
    return std::move(s).str();
}

}  // namespace tovik
