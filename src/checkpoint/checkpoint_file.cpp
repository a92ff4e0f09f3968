/*
 * Turns a job's checkpoint into bytes and back, and puts those bytes on disk so that a crash
 * leaves the earlier file in place. encode_checkpoint writes a header, a payload and a checksum;
 * decode_checkpoint checks them from the outside in before it reads a field. The payload carries
 * no field tags, so each reader must take the fields in the order and widths its writer used.
 * identity_difference compares the job a checkpoint was made for with the present one, and
 * file_hash gives a fingerprint of a file's contents.
 */
#include "checkpoint/checkpoint_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "run/tally_bytes.hpp"
#include "util/byte_stream.hpp"
#include "util/console.hpp"

namespace tovik {

namespace {

constexpr char kMagic[8] = {'T', 'O', 'V', 'I', 'K', 'C', 'K', '\n'};
// Magic, version, payload length; the checksum at the end.
constexpr std::size_t kHeader = 8 + 4 + 8, kTrailer = 8;

// Sixteen digits with leading zeros, and one more char for the terminator.
std::string hex(std::uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The error number is passed in because cleanup such as unlink can change errno before the message
// is built.
[[noreturn]] void cannot(const std::string& what, const std::string& path, int err) {
    throw UserError{path + ": cannot " + what + ": " + std::strerror(err)};
}

// write() may take fewer bytes than asked, so this goes on from where it stopped. A call
// interrupted by a signal is tried again; one that writes nothing is reported as a full disk.
void write_all(int fd, const char* p, std::size_t n, const std::string& temp) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) cannot("write the checkpoint", temp, k < 0 ? errno : ENOSPC);
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

}  // namespace

void put_task_state(ByteWriter& w, const TaskState& s) {
    w.put<std::uint8_t>(s.done ? 1 : 0);
    w.put_string(s.out);
    w.put_string(s.err);
    write_tally(w, s.tally);
    w.put_string(s.observed);
    // A finished task ends here, without position or chain. get_task_state stops at the same
    // place, so the two must change together or the next task is read from the wrong byte.
    if (s.done) return;
    w.put(s.pos.t);
    w.put(s.pos.sample_counter);
    w.put(s.pos.proposed0);
    w.put(s.pos.accepted0);
    w.put_string(s.chain);
}

TaskState get_task_state(ByteReader& r) {
    TaskState s;
    s.done = r.get<std::uint8_t>() != 0;
    s.out = r.get_string();
    s.err = r.get_string();
    s.tally = read_tally(r);
    s.observed = r.get_string();
    if (s.done) return s;
    s.pos.t = r.get<int>();
    s.pos.sample_counter = r.get<std::int64_t>();
    r.get_into(s.pos.proposed0);
    r.get_into(s.pos.accepted0);
    s.chain = r.get_string();
    return s;
}

std::string encode_checkpoint(const Checkpoint& c) {
    ByteWriter w;
    w.bytes().append(kMagic, sizeof kMagic);
    w.put(kCheckpointVersion);
    w.put<std::uint64_t>(0);  // the payload's length, filled in below
    w.put<std::uint32_t>(static_cast<std::uint32_t>(c.identity.items.size()));
    for (const auto& [name, value] : c.identity.items) {
        w.put_string(name);
        w.put_string(value);
    }
    w.put(c.seed);
    w.put(c.tasks);
    w.put<std::uint32_t>(static_cast<std::uint32_t>(c.state.imputed.size()));
    for (const auto& [file, g] : c.state.imputed) {
        w.put<std::int32_t>(file);
        w.put_vector(g);
    }
    w.put<std::uint64_t>(c.state.tasks.size());
    for (const auto& [task, s] : c.state.tasks) {
        w.put<std::uint64_t>(task);
        put_task_state(w, s);
    }
    std::string bytes = w.take();
    // With 120 bytes so far, the payload is 120 - 20 = 100. It goes to offset 12, after 8 bytes of
    // magic and 4 of version.
    const std::uint64_t payload = bytes.size() - kHeader;
    std::memcpy(bytes.data() + 12, &payload, sizeof payload);
    // Taken after the length is filled in, so the checksum covers the header too;
    // decode_checkpoint sums the same range.
    const std::uint64_t sum = fnv1a64(bytes);
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    return bytes;
}

Checkpoint decode_checkpoint(std::string_view bytes, const std::string& path) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        throw UserError{path + ": not a tovik checkpoint (it does not start as one)"};
    // This keeps the subtractions below from wrapping: size minus header and trailer is at least 0
    // from here on.
    if (bytes.size() < kHeader + kTrailer)
        throw UserError{path + ": the checkpoint is truncated (" + std::to_string(bytes.size()) + " bytes)"};
    std::uint32_t version = 0;
    std::memcpy(&version, bytes.data() + 8, sizeof version);
    // Tested before the length and checksum, so a file of another format gets this message rather
    // than being called corrupt.
    if (version != kCheckpointVersion)
        throw UserError{path + ": a checkpoint of format version " + std::to_string(version) +
                        ", which this tovik cannot read (it reads version " + std::to_string(kCheckpointVersion) +
                        "); finish the job with the tovik that began it, or start it again"};
    std::uint64_t payload = 0;
    std::memcpy(&payload, bytes.data() + 12, sizeof payload);
    // The header's length is compared with the room there is, not added to first, so a huge value
    // cannot wrap round and pass. A 100-byte file has room for 72; a stated 80 means truncated, a
    // stated 60 falls to the next test.
    if (payload > bytes.size() - kHeader - kTrailer)
        throw UserError{path + ": the checkpoint is truncated (" + std::to_string(bytes.size()) + " of " +
                        std::to_string(payload + kHeader + kTrailer) + " bytes)"};
    if (payload != bytes.size() - kHeader - kTrailer)
        throw UserError{path + ": the checkpoint is corrupt (its length is not what its header says)"};
    std::uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + kHeader + payload, sizeof sum);
    if (sum != fnv1a64(bytes.substr(0, kHeader + payload)))
        throw UserError{path + ": the checkpoint is corrupt (its checksum does not match its contents)"};
    Checkpoint c;
    try {
        ByteReader r(bytes.substr(kHeader, payload));
        const auto items = r.get<std::uint32_t>();
        for (std::uint32_t k = 0; k < items; ++k) {
            std::string name = r.get_string();
            // The name is read in a statement of its own because the order in which a call's
            // arguments are evaluated is not fixed, and name and value must come off the reader in
            // turn.
            c.identity.add(std::move(name), r.get_string());
        }
        c.seed = r.get<std::uint32_t>();
        c.tasks = r.get<std::uint64_t>();
        const auto imputed = r.get<std::uint32_t>();
        for (std::uint32_t k = 0; k < imputed; ++k) {
            const auto file = r.get<std::int32_t>();
            c.state.imputed[file] = r.get_vector<float>();
        }
        const auto tasks = r.get<std::uint64_t>();
        for (std::uint64_t k = 0; k < tasks; ++k) {
            const auto task = r.get<std::uint64_t>();
            // Tasks count from 0, so c.tasks itself is already out of range.
            if (task >= c.tasks) throw std::runtime_error("a task past the job's end");
            c.state.tasks[static_cast<std::size_t>(task)] = get_task_state(r);
        }
        // Bytes left over mean the fields did not line up with what was written, even though the
        // checksum matched.
        if (!r.at_end()) throw std::runtime_error("bytes after the last task");
    } catch (const std::runtime_error& e) {
        throw UserError{path + ": the checkpoint is corrupt (" + e.what() + ")"};
    }
    return c;
}

// The first pass finds items that are new or changed, the second those that are gone. Only the
// first difference is told; an empty string means the same names and values, in whatever order.
std::string identity_difference(const JobIdentity& then, const JobIdentity& now) {
    for (const auto& [name, value] : now.items) {
        const std::string* was = nullptr;
        for (const auto& item : then.items)
            if (item.first == name) was = &item.second;
        if (!was) return name + " is " + value + " here but was not part of the job the checkpoint was made for";
        if (*was != value) return name + " is " + value + " here but was " + *was + " when the checkpoint was made";
    }
    for (const auto& [name, value] : then.items) {
        bool here = false;
        for (const auto& item : now.items) here = here || item.first == name;
        if (!here) return name + " was " + value + " when the checkpoint was made but is not part of this job";
    }
    return {};
}

// The bytes go to a temporary file in the same folder, which is then renamed over `path`: a rename
// replaces the name in one step, so `path` holds either the old checkpoint or the whole new one.
// The process id keeps two processes from sharing a temporary file. On an error before the rename
// is done, the temporary is removed and the old file stays.
void write_checkpoint_file(const std::string& path, std::string_view bytes, WriteFault* fault) {
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) cannot("write the checkpoint", temp, errno);
    const int nth = fault ? ++fault->writes : 0;
    try {
        // Half the bytes are put on disk and the process kills itself. SIGKILL cannot be caught,
        // so the cleanup below does not run: the half file stays under its temporary name and
        // `path` is untouched.
        if (fault && nth == fault->kill_in_write) {
            write_all(fd, bytes.data(), bytes.size() / 2, temp);
            ::fsync(fd);
            std::raise(SIGKILL);
        }
        write_all(fd, bytes.data(), bytes.size(), temp);
        // The data must reach the disk before the rename, or a power cut could leave the new name
        // on a file with missing contents.
        if (::fsync(fd) != 0) cannot("write the checkpoint", temp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int err = errno;
        ::unlink(temp.c_str());
        cannot("write the checkpoint", temp, err);
    }
    if (fault && fault->pause_in_write > 0 && nth >= fault->pause_in_write) {
        // Later writes pause as well, but only the first one says so.
        if (nth == fault->pause_in_write) {
            const std::string said = "tovik: checkpoint write " + std::to_string(nth) + " paused before its rename\n";
            [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said.data(), said.size());
        }
        std::this_thread::sleep_for(std::chrono::seconds(WriteFault::kPauseSeconds));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        cannot("rename the checkpoint to its name", temp, err);
    }
    // The rename itself on the disk: the folder's entry.
    const std::size_t slash = path.rfind('/');
    // "a/b" gives "a", "b" gives "." and "/b" gives "/". Failing to open or sync the folder is not
    // an error, since the rename has already taken place.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UserError{path + ": cannot read the checkpoint: " + std::strerror(errno)};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw UserError{path + ": cannot read the checkpoint"};
    return bytes;
}

std::string file_hash(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "none (the file cannot be read)";
    std::uint64_t h = 0xcbf29ce484222325ULL;
    char chunk[1 << 16];
    // The hash is carried from chunk to chunk: 70000 bytes take one pass of 65536 and one of 4464.
    // The short last read ends the loop, but gcount() still counts its bytes, so they are hashed
    // first.
    while (in) {
        in.read(chunk, sizeof chunk);
        h = fnv1a64(std::string_view(chunk, static_cast<std::size_t>(in.gcount())), h);
    }
    if (in.bad()) throw UserError{path + ": cannot read it for the checkpoint's hash of the inputs"};
    return hex(h);
}

}  // namespace tovik
