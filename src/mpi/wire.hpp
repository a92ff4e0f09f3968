// The messages between the ranks of tovik-mpi: what they hold, written and
// read with util/byte_stream.hpp (the layout of the checkpoint file too).
// A message is its kind's byte, then the values below in their order.
#pragma once
#include <cstdint>

#include "run/chain.hpp"
#include "run/task_failure.hpp"
#include "util/byte_stream.hpp"

namespace tovik::mpi {

// The first byte of a message from rank 0 to another rank.
enum class ToRank : std::uint8_t {
    task,          // u64 task, u8 start (Start), [f32 vector: imputed genotypes, or u8 vector: imputed codes]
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

void put_tally(ByteWriter& w, const RiskSetTally& t);
RiskSetTally get_tally(ByteReader& r);
// u8 kind, i32 status, string text.
void put_failure(ByteWriter& w, const TaskFailure& f);
TaskFailure get_failure(ByteReader& r);

}  // namespace tovik::mpi
