// A file of tovik-simulate: written under a temporary name, renamed when
// complete, removed when it is not.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "simulate/simulate.hpp"

namespace tovik::simulate {

class OutFile {
public:
    explicit OutFile(std::string path) : path_(std::move(path)), part_(path_ + ".part") {
        f_ = std::fopen(part_.c_str(), "wb");
        // A throw here leaves the constructor unfinished, so the destructor does not run; no
        // stream was opened that it would have to close.
        if (!f_) failed();
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile() {
        if (f_) std::fclose(f_);
        if (!committed_) std::remove(part_.c_str());
    }
    void write(const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, f_) != size) failed();
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    void commit() {
        std::FILE* f = f_;
        // Cleared before the close, since fclose ends the stream even when it fails: if failed()
        // throws below, the destructor finds no stream to close twice, and committed_, still
        // false, makes it remove the part file.
        f_ = nullptr;
        if (std::fclose(f) != 0 || std::rename(part_.c_str(), path_.c_str()) != 0) failed();
        committed_ = true;
    }

private:
    [[noreturn]] void failed() const { throw Error{"cannot write '" + path_ + "': " + std::strerror(errno)}; }
    std::string path_, part_;
    std::FILE* f_ = nullptr;
    bool committed_ = false;
};

inline void write_file(const std::string& path, const std::string& content) {
    OutFile f(path);
    f.write(content);
    f.commit();
}

}  // namespace tovik::simulate
