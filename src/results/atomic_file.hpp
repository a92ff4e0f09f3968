// A file written under a temporary name in its own folder and renamed to
// its final name only once it is complete, so that the final name never
// holds a half-written file. Every failure throws UserError
// "FINAL: cannot write TEMP: REASON" and removes the temporary. With a
// TempFiles, the temporary is recorded there from its creation to its
// rename or removal.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "results/temp_files.hpp"

namespace tovik {

class AtomicFile {
public:
    AtomicFile() = default;
    // Creates `final_path` + ".tmp." + the process id (plus `suffix`) for
    // writing.
    explicit AtomicFile(std::string final_path, std::string_view suffix = "", TempFiles* temps = nullptr);
    ~AtomicFile();  // removes the temporary unless committed
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    const std::string& final_path() const { return final_; }
    const std::string& temp_path() const { return temp_; }

    void write(std::string_view bytes);
    // Writes everything still buffered.
    void flush();
    // Flushes and closes the temporary; it stays under its temporary name.
    void close();
    // The closed temporary under its final name.
    void rename_to_final();
    // close() then rename_to_final().
    void commit();
    // Closes and removes the temporary; never throws.
    void discard() noexcept;

    // What is written so far (flushed and read back from the temporary).
    std::string contents();

    // Appends the whole (closed) temporary of `part` and discards it.
    void append(AtomicFile& part);

private:
    [[noreturn]] void fail(int err);
    std::string final_, temp_;
    std::FILE* file_ = nullptr;
    bool closed_ = false;
    TempFiles* temps_ = nullptr;
};

}  // namespace tovik
