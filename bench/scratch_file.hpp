// A file written in a fresh temporary directory; both go when it does.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace tovik::bench {

class ScratchFile {
public:
    ScratchFile(const std::string& name, const std::string& content) {
        // mkdtemp overwrites the X's in dir_ with the name it made, so dir_ must be a writable
        // array and holds the real directory afterwards.
        if (!mkdtemp(dir_)) throw std::runtime_error("mkdtemp failed");
        path_ = std::string(dir_) + "/" + name;
        std::FILE* f = std::fopen(path_.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write " + path_);
        const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
        // fclose stands first in the test so that the file is closed even after a short write;
        // buffered data may also fail only here.
        if (std::fclose(f) != 0 || !written) throw std::runtime_error("cannot write " + path_);
    }
    ~ScratchFile() {
        // rmdir removes only an empty directory, so the file goes first.
        std::remove(path_.c_str());
        rmdir(dir_);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    char dir_[32] = "/tmp/tovik-bench-XXXXXX";
    std::string path_;
};

}  // namespace tovik::bench
