// Shared pieces of the libFuzzer harnesses: a private directory for the
// files a harness writes, and a console that captures output and reads end
// of input at every pause.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "util/console.hpp"

namespace tovik::fuzz {

// The harness's own directory, made on first use and removed at exit.
const std::string& private_dir();

// Writes `content` to private_dir()/name and returns the full path.
std::string write_file(const std::string& name, std::string_view content);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

struct NullConsole {
    std::ostringstream out;
    Console con{out, [] { return -1; }};
};

}  // namespace tovik::fuzz
