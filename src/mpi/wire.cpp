/*
 * Writes and reads the parts of a message that are more than plain values. Each put_ function and
 * its get_ partner must handle the same fields in the same order, since nothing in the bytes names
 * them.
 */
#include "mpi/wire.hpp"

#include "run/tally_bytes.hpp"

namespace tovik::mpi {

void Writer::put_rest(const void* p, std::size_t n) {
    // The data pointer of an empty vector may be null, which memcpy must not be given.
    if (n == 0) return;
    const std::size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, p, n);
}

// "abc" takes 11 bytes: a length of 8 bytes, then the 3 characters.
void Writer::put_string(const std::string& s) {
    put<std::uint64_t>(s.size());
    put_rest(s.data(), s.size());
}

std::string Reader::get_string() {
    const auto n = get<std::uint64_t>();
    if (n > bytes_.size() - pos_) short_message();
    return std::string(take(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
}

void put_tally(Writer& w, const RiskSetTally& t) { write_tally(w, t); }

RiskSetTally get_tally(Reader& r) { return read_tally(r); }

void put_failure(Writer& w, const TaskFailure& f) {
    w.put(f.kind);
    w.put<std::int32_t>(f.status);
    w.put_string(f.text);
}

TaskFailure get_failure(Reader& r) {
    TaskFailure f;
    const auto kind = r.get<std::uint8_t>();
    // Checked before the cast, so internal must stay the last kind; a new one goes before it.
    if (kind > static_cast<std::uint8_t>(TaskFailure::Kind::internal))
        throw std::runtime_error("a failure between ranks of an unknown kind");
    f.kind = static_cast<TaskFailure::Kind>(kind);
    f.status = r.get<std::int32_t>();
    f.text = r.get_string();
    return f;
}

}  // namespace tovik::mpi
