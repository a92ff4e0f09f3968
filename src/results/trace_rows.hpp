// The trace of one chain: one row per sample point, streamed to its file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/matrix.hpp"
#include "results/atomic_file.hpp"
#include "results/model_tally.hpp"
#include "results/tsv.hpp"

namespace tovik {

// The header line, with an adjust_NAME column per covariate name.
std::string trace_header(const std::vector<std::string>& covariate_names);

class TraceRows {
public:
    // `adjust_columns`: the header's covariate columns (missing ones NA).
    TraceRows(AtomicFile file, int file_index, int chain, int adjust_columns);

    void add(const ChainSample& m, int t, bool counted, const SlotCounts& members);
    std::int64_t rows() const { return rows_; }
    AtomicFile& file() { return file_; }
    // The rows so far and where the acceptance rates stand, as bytes, and
    // taken back into a trace with no row yet (src/results/chain_bytes.cpp).
    void save(ByteWriter& w);
    void load(ByteReader& r);

private:
    AtomicFile file_;
    int file_index_, chain_, adjust_columns_;
    TsvLine line_;
    KindCounts proposed_{}, accepted_{};
    std::int64_t rows_ = 0;
};

}  // namespace tovik
