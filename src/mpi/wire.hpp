// The messages between the ranks of tovik-mpi as bytes: what they hold, and
// the writing and reading of the values in them. Both ends run the same
// build on the same kind of machine, so values go as their bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "run/chain.hpp"
#include "run/task_failure.hpp"

namespace tovik::mpi {

// The first byte of a message from rank 0 to another rank.
enum class ToRank : std::uint8_t {
    task,          // u64 task, u8 start (Start), [f32 vector: imputed genotypes]
    cancel_after,  // u64 task: the tasks after it are not needed
    forget,        // i32 file: every task of it is written
    stop,          // no more tasks: stop and say goodbye
    send_states,   // a checkpoint is made: send the state of every task in flight
};

// What a task of a permutation run starts from, in a task message.
enum class Start : std::uint8_t {
    study,               // the study as read (run 0, or no genotype missing)
    imputed,             // run 0's imputed genotypes, sent before
    imputed_with_these,  // run 0's imputed genotypes, in this message (every SNP column)
    imputed_codes,       // run 0's imputed codes of the fast study's missing cells, in this message
};

// The first byte of a message from a rank to rank 0.
enum class ToRoot : std::uint8_t {
    output,  // u64 task, u8 stream (0 output, 1 errors), the bytes: a piece of the task's output
    done,    // u64 task, tally, u8 failed, [failure]
    bye,     // stopped: nothing more comes from this rank
    state,   // u64 task, the task's state in flight (put_task_state)
};

class Writer {
public:
    template <class T>
    void put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        put_rest(&v, sizeof(T));
    }
    template <class T>
    void put_vector(const std::vector<T>& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        put<std::uint64_t>(v.size());
        put_rest(v.data(), v.size() * sizeof(T));
    }
    void put_string(const std::string& s);
    // Bytes up to the end of the message, without a length.
    void put_rest(const void* p, std::size_t n);
    std::vector<char> take() { return std::move(bytes_); }

private:
    std::vector<char> bytes_;
};

// Reads a message as a Writer wrote it; throws std::runtime_error when it is
// shorter than what is read from it.
class Reader {
public:
    explicit Reader(const std::vector<char>& bytes) : bytes_(bytes) {}
    template <class T>
    T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        std::memcpy(&v, take(sizeof(T)), sizeof(T));
        return v;
    }
    template <class T>
    std::vector<T> get_vector() {
        const auto n = get<std::uint64_t>();
        if (n > (bytes_.size() - pos_) / sizeof(T)) short_message();
        std::vector<T> v(static_cast<std::size_t>(n));
        if (n > 0) std::memcpy(v.data(), take(v.size() * sizeof(T)), v.size() * sizeof(T));
        return v;
    }
    std::string get_string();
    // The bytes not read yet.
    const char* rest(std::size_t& n) {
        n = bytes_.size() - pos_;
        return bytes_.data() + pos_;
    }

private:
    const char* take(std::size_t n) {
        if (n > bytes_.size() - pos_) short_message();
        const char* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    [[noreturn]] static void short_message() { throw std::runtime_error("a message between ranks ended early"); }
    const std::vector<char>& bytes_;
    std::size_t pos_ = 0;
};

void put_tally(Writer& w, const RiskSetTally& t);
RiskSetTally get_tally(Reader& r);
void put_failure(Writer& w, const TaskFailure& f);
TaskFailure get_failure(Reader& r);

}  // namespace tovik::mpi
