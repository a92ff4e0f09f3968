// A run's tally as bytes, in the messages between ranks and in checkpoints.
#pragma once
#include <cstdint>
#include <stdexcept>

#include "run/chain.hpp"
#include "util/byte_stream.hpp"

namespace tovik {

inline void write_tally(ByteWriter& w, const RiskSetTally& t) {
    w.put_vector(t.with);
    w.put_vector(t.without);
    w.put(t.counted);
    w.put(t.proposed);
    w.put(t.accepted);
    w.put_vector(t.included);
}

// Throws std::runtime_error for tables of two sizes.
inline RiskSetTally read_tally(ByteReader& r) {
    RiskSetTally t;
    t.with = r.get_vector<std::int64_t>();
    t.without = r.get_vector<std::int64_t>();
    if (t.with.size() != t.without.size()) throw std::runtime_error("a tally with tables of two sizes");
    t.counted = r.get<std::int64_t>();
    t.proposed = r.get<decltype(t.proposed)>();
    t.accepted = r.get<decltype(t.accepted)>();
    t.included = r.get_vector<std::int64_t>();
    return t;
}

}  // namespace tovik
