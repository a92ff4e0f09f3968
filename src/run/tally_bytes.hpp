// A run's tally as bytes, the one layout of the messages between ranks and
// of checkpoints: both are read by the same build that wrote them. W and R
// are a writer and a reader with put/put_vector and get/get_vector.
#pragma once
#include <cstdint>
#include <stdexcept>

#include "run/chain.hpp"

namespace tovik {

template <class W>
void write_tally(W& w, const RiskSetTally& t) {
    w.put_vector(t.with);
    w.put_vector(t.without);
    w.put(t.counted);
    w.put(t.proposed);
    w.put(t.accepted);
    w.put_vector(t.included);
}

// Throws std::runtime_error for tables of two sizes.
template <class R>
RiskSetTally read_tally(R& r) {
    RiskSetTally t;
    t.with = r.template get_vector<std::int64_t>();
    t.without = r.template get_vector<std::int64_t>();
    if (t.with.size() != t.without.size()) throw std::runtime_error("a tally with tables of two sizes");
    t.counted = r.template get<std::int64_t>();
    t.proposed = r.template get<decltype(t.proposed)>();
    t.accepted = r.template get<decltype(t.accepted)>();
    t.included = r.template get_vector<std::int64_t>();
    return t;
}

}  // namespace tovik
