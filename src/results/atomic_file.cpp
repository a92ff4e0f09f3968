/*
 * Writes a file through a buffered stream under a temporary name and gives it its final name by a
 * rename. The normal path is write(), close() and rename_to_final(), the last two joined in
 * commit(). A non-null file_ means the stream is open, and a non-empty temp_ means there is a
 * temporary to remove. discard() goes by these two, so it can follow any step and be repeated.
 */
#include "results/atomic_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "util/console.hpp"

namespace tovik {

namespace {
constexpr std::size_t kBuffer = std::size_t(1) << 20;
}

namespace {
// The lock of `temps`, or none.
std::unique_lock<std::recursive_mutex> hold(TempFiles* temps) {
    // Without a TempFiles the returned lock holds no mutex, so callers need no separate case.
    return temps ? temps->lock() : std::unique_lock<std::recursive_mutex>();
}
}  // namespace

AtomicFile::AtomicFile(std::string final_path, std::string_view suffix, TempFiles* temps)
    : final_(std::move(final_path)),
      temp_(final_ + ".tmp." + std::to_string(static_cast<long>(getpid())) + std::string(suffix)), temps_(temps) {
    {
        // Creation and recording share one lock, so another holder of it cannot find the file made
        // but not yet recorded.
        const auto lock = hold(temps_);
        file_ = std::fopen(temp_.c_str(), "wb");
        if (file_ && temps_) temps_->add(temp_);
    }
    if (!file_) fail(errno);
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
}

AtomicFile::~AtomicFile() { discard(); }

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : final_(std::move(o.final_)), temp_(std::move(o.temp_)), file_(std::exchange(o.file_, nullptr)),
      closed_(std::exchange(o.closed_, false)), temps_(std::exchange(o.temps_, nullptr)) {
    // A moved-from string may keep its text; the old object's destructor would then remove the
    // file that now belongs to the new one.
    o.temp_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& o) noexcept {
    if (this != &o) {
        discard();
        final_ = std::move(o.final_);
        temp_ = std::move(o.temp_);
        file_ = std::exchange(o.file_, nullptr);
        closed_ = std::exchange(o.closed_, false);
        temps_ = std::exchange(o.temps_, nullptr);
        o.temp_.clear();
    }
    return *this;
}

void AtomicFile::fail(int err) {
    // The message is built first because discard() clears temp_.
    const std::string message = final_ + ": cannot write " + temp_ + ": " + std::strerror(err);
    discard();
    throw UserError{message};
}

void AtomicFile::write(std::string_view bytes) {
    if (bytes.empty()) return;
    // fwrite need not set errno when it falls short, so it is cleared here and EIO stands in if it
    // is still 0.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail(errno ? errno : EIO);
}

void AtomicFile::flush() {
    errno = 0;
    if (std::fflush(file_) != 0) fail(errno ? errno : EIO);
}

void AtomicFile::close() {
    if (closed_) return;
    flush();
    // fclose ends the stream even when it fails, so file_ is emptied first and discard() cannot
    // close it twice.
    std::FILE* f = std::exchange(file_, nullptr);
    errno = 0;
    const bool bad = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || bad) fail(errno ? errno : EIO);
    closed_ = true;
}

void AtomicFile::rename_to_final() {
    // The hook runs before the lock is taken.
    if (temps_ && temps_->before_rename) temps_->before_rename(temp_);
    // On failure discard() locks again on this thread, which works because the mutex is recursive.
    auto lock = hold(temps_);
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
        const int err = errno;
        const std::string message = final_ + ": cannot write (renaming " + temp_ + "): " + std::strerror(err);
        discard();
        throw UserError{message};
    }
    if (temps_) temps_->drop(temp_);
    // With the name cleared, the destructor has nothing to remove.
    temp_.clear();
}

void AtomicFile::commit() {
    close();
    rename_to_final();
}

void AtomicFile::discard() noexcept {
    if (file_) std::fclose(std::exchange(file_, nullptr));
    if (!temp_.empty()) {
        const auto lock = hold(temps_);
        std::remove(temp_.c_str());
        if (temps_) temps_->drop(temp_);
    }
    temp_.clear();
    closed_ = false;
}

std::string AtomicFile::contents() {
    // The file is read through a second stream, which sees only what has left the first one's
    // buffer.
    flush();
    std::FILE* in = std::fopen(temp_.c_str(), "rb");
    if (!in) {
        const int err = errno;
        throw UserError{final_ + ": cannot read back " + temp_ + ": " + std::strerror(err)};
    }
    std::string bytes;
    std::vector<char> buf(kBuffer);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) bytes.append(buf.data(), n);
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad) throw UserError{final_ + ": cannot read back " + temp_};
    return bytes;
}

// Copies in pieces of at most 1 MiB, so a large part is never held whole in memory. On success
// only the part is removed; a failure to read or write removes both temporaries before throwing.
void AtomicFile::append(AtomicFile& part) {
    part.close();
    std::FILE* in = std::fopen(part.temp_.c_str(), "rb");
    if (!in) {
        const int err = errno;
        const std::string message = part.final_ + ": cannot read back " + part.temp_ + ": " + std::strerror(err);
        part.discard();
        discard();
        throw UserError{message};
    }
    std::vector<char> buf(kBuffer);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
        errno = 0;
        if (std::fwrite(buf.data(), 1, n, file_) != n) {
            const int err = errno ? errno : EIO;
            std::fclose(in);
            // Must come before fail(), which throws and would leave the part's temporary in place.
            part.discard();
            fail(err);
        }
    }
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    part.discard();
    if (bad) fail(EIO);
}

}  // namespace tovik
