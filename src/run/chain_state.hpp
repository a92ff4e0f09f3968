// The state of a chain as bytes, as each engine writes and reads its own
// (the fast chain's layout is in src/fast/chain_bytes.cpp):
// what a checkpoint holds of a run in flight.
#pragma once
#include "fast/chain.hpp"
#include "model/matrix.hpp"
#include "model/matrix_state.hpp"
#include "util/byte_stream.hpp"

namespace tovik {

class ChainState {
public:
    virtual ~ChainState() = default;
    virtual void save(ByteWriter& w) const = 0;
    // Throws std::runtime_error when the bytes do not fit this chain.
    virtual void load(ByteReader& r) = 0;
};

// The classic engine's chain: the record, made from study `from`.
class RecordChainState : public ChainState {
public:
    RecordChainState(Matrix& m, const Matrix& from) : m_(m), from_(from) {}
    void save(ByteWriter& w) const override { write_chain_state(m_, from_, w); }
    void load(ByteReader& r) override { read_chain_state(m_, r); }

private:
    Matrix& m_;
    const Matrix& from_;
};

// The fast engine's chain.
class FastChainState : public ChainState {
public:
    explicit FastChainState(fast::Chain& c) : c_(c) {}
    void save(ByteWriter& w) const override { c_.save(w); }
    void load(ByteReader& r) override { c_.load(r); }

private:
    fast::Chain& c_;
};

}  // namespace tovik
