// A stream buffer that takes everything and keeps nothing.
#pragma once
#include <streambuf>

namespace tovik::mpi {

class DropBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace tovik::mpi
