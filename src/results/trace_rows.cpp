/*
 * Builds the header and rows of one chain's trace table. The header and TraceRows::add walk the
 * same fields in the same order, so a column changed in one must change in the other. Between rows
 * the object keeps the last move counts, so samples have to be added in the order they were drawn.
 */
#include "results/trace_rows.hpp"

namespace tovik {

std::string trace_header(const std::vector<std::string>& covariate_names) {
    TsvLine h;
    for (const char* name : {"file_index", "chain", "sweep", "counted", "log_likelihood", "sd", "baseline_mean",
                             "risk_sets", "nonempty_risk_sets", "any_nonempty"})
        h.text(name);
    for (const std::string& c : covariate_names) h.text("adjust_" + c);
    for (const MoveKindRow& kind : kMoveKindRows)
        if (kind.reported) h.text(std::string("accept_") + kind.name);
    return std::string(h.end());
}

TraceRows::TraceRows(AtomicFile file, int file_index, int chain, int adjust_columns)
    : file_(std::move(file)), file_index_(file_index), chain_(chain), adjust_columns_(adjust_columns) {}

void TraceRows::add(const ChainSample& m, int t, bool counted, const SlotCounts& members) {
    int empty = 0;
    for (int s = 0; s < m.nr_riskset && s < kSlotCapacity; ++s)
        if (members[static_cast<std::size_t>(s)] == 0) ++empty;
    // Slot 0 is the baseline, hence the - 1: 4 slots with one empty risk set leave 2 non-empty
    // ones.
    const int nonempty = m.nr_riskset - empty - 1;
    line_.integer(file_index_).integer(chain_).integer(t).integer(counted ? 1 : 0);
    line_.exact(m.like).exact(m.sd).exact(m.mean[0]);
    line_.integer(m.nr_riskset - 1).integer(nonempty).integer(nonempty > 0 ? 1 : 0);
    for (int j = 0; j < adjust_columns_; ++j) {
        if (j < m.nr_adjust) line_.exact(m.adjust[static_cast<std::size_t>(j)]);
        else line_.na();
    }
    for (const MoveKindRow& kind : kMoveKindRows) {
        if (!kind.reported) continue;
        const auto k = static_cast<std::size_t>(kind.kind);
        // The counts in `m` are running totals, so the rate covers the moves since the previous
        // row: 40 to 50 proposals and 10 to 13 acceptances give 0.3.
        const std::int64_t p = m.proposed[k] - proposed_[k], a = m.accepted[k] - accepted_[k];
        if (p > 0) line_.number(static_cast<double>(a) / static_cast<double>(p));
        else line_.na();
        proposed_[k] = m.proposed[k];
        accepted_[k] = m.accepted[k];
    }
    file_.write(line_.end());
    ++rows_;
}

}  // namespace tovik
