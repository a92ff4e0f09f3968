// The chain state of a record as bytes: every field a run changes (the
// current and proposed state, the acceptance counts, the caches of the
// likelihood, the columns the run owns: a shuffled trait, imputed
// genotypes) and the generator it draws from, so that a record made again
// from the same study continues exactly where this one stands.
#pragma once
#include "model/matrix.hpp"
#include "util/byte_stream.hpp"

namespace tovik {

// `from` is the study `m` was made from: only the columns m no longer
// shares with it are written.
void write_chain_state(const Matrix& m, const Matrix& from, ByteWriter& w);

// Into `m`, a record made from the same study as the one written (a copy of
// it, drawing from the generator to be restored). Throws std::runtime_error
// when the bytes do not fit the record.
void read_chain_state(Matrix& m, ByteReader& r);

}  // namespace tovik
