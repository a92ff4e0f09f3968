// The checkpoint file of a job: a header (magic, format version), what the
// job was made of (the hashes of its inputs, the settings in force, the
// sampler and its options), the seed, the state of every task (results and
// states in flight) and a checksum over all of it. Written under a
// temporary name, flushed to the disk and renamed, so that the name always
// holds a complete checkpoint. The layout is in docs/results-format.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/task_states.hpp"
#include "util/byte_stream.hpp"

namespace tovik {

inline constexpr std::uint32_t kCheckpointVersion = 2;

// What a job is made of, item by item: a name ("data file 1", "seed",
// "line 16 run_time") and its value as text.
struct JobIdentity {
    std::vector<std::pair<std::string, std::string>> items;
    void add(std::string name, std::string value) { items.emplace_back(std::move(name), std::move(value)); }
};

struct Checkpoint {
    JobIdentity identity;
    std::uint32_t seed = 0;
    std::uint64_t tasks = 0;  // of the whole job
    JobState state;
};

// One task's state as bytes (also what tovik-mpi's ranks send rank 0).
void put_task_state(ByteWriter& w, const TaskState& s);
// Throws std::runtime_error when the bytes end early.
TaskState get_task_state(ByteReader& r);

std::string encode_checkpoint(const Checkpoint& c);
// Throws UserError naming `path` for a file that is no checkpoint, of
// another format version, truncated or corrupt.
Checkpoint decode_checkpoint(std::string_view bytes, const std::string& path);

// The first item that differs, as "NAME is VALUE here but was VALUE when the
// checkpoint was made"; empty when none does.
std::string identity_difference(const JobIdentity& then, const JobIdentity& now);

// Test hooks, writes counted from 1 (0: never). The process kills itself
// with SIGKILL in the middle of its kill_in_write-th checkpoint write. From
// the pause_in_write-th write on, each write waits kPauseSeconds between its
// temporary's write and its rename, the pause_in_write-th saying so on
// standard error ("tovik: checkpoint write N paused before its rename"),
// so that a stop can be sent while it waits.
struct WriteFault {
    static constexpr int kPauseSeconds = 1;
    int kill_in_write = 0;
    int pause_in_write = 0;
    int writes = 0;
};

// `bytes` under `path`, atomically. Throws UserError naming the file.
void write_checkpoint_file(const std::string& path, std::string_view bytes, WriteFault* fault = nullptr);
// The whole file; throws UserError naming it when it cannot be read.
std::string read_whole_file(const std::string& path);

// The 64-bit FNV-1a hash of a file's contents, as 16 hex digits ("none"
// and why for a file that cannot be opened: the run says so itself); throws
// UserError naming it when reading it fails.
std::string file_hash(const std::string& path);

}  // namespace tovik
