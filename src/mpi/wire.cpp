/*
 * Writes and reads a task's tally and failure for messages between ranks. Each writer and its
 * reader must keep the same fields in the same order, as the bytes carry no names.
 */
#include "mpi/wire.hpp"

#include <stdexcept>

#include "run/tally_bytes.hpp"

namespace tovik::mpi {

void put_tally(ByteWriter& w, const RiskSetTally& t) { write_tally(w, t); }

RiskSetTally get_tally(ByteReader& r) { return read_tally(r); }

void put_failure(ByteWriter& w, const TaskFailure& f) {
    w.put(f.kind);
    w.put<std::int32_t>(f.status);
    w.put_string(f.text);
}

TaskFailure get_failure(ByteReader& r) {
    TaskFailure f;
    const auto kind = r.get<std::uint8_t>();
    // Checked before the cast; this relies on internal being the last kind.
    if (kind > static_cast<std::uint8_t>(TaskFailure::Kind::internal))
        throw std::runtime_error("a failure between ranks of an unknown kind");
    f.kind = static_cast<TaskFailure::Kind>(kind);
    f.status = r.get<std::int32_t>();
    f.text = r.get_string();
    return f;
}

}  // namespace tovik::mpi
