/*
 * Gives the fuzzing process one temporary directory and writes input files into it. The first call
 * of private_dir, directly or through write_file, creates the directory and registers its removal
 * at exit.
 */
#include "harness.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tovik::fuzz {

namespace {
std::string make_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tovik-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void remove_dir() {
    // With an error_code, remove_all reports filesystem errors there instead of throwing during
    // exit.
    std::error_code ec;
    std::filesystem::remove_all(private_dir(), ec);
}
}  // namespace

const std::string& private_dir() {
    // Never destroyed, so the removal at exit can still read it.
    static const std::string* dir = [] {
        auto* d = new std::string(make_dir());
        std::atexit(remove_dir);
        return d;
    }();
    return *dir;
}

std::string write_file(const std::string& name, std::string_view content) {
    const std::string path = private_dir() + "/" + name;
    // Truncation drops the previous input's bytes when the same name is written again.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

}  // namespace tovik::fuzz
