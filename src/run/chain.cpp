/*
 * Runs the classic record through its sweeps and turns the counted samples into a posterior of the
 * number of risk sets. run_chain wraps the record and leaves the loop to run_sweeps, while sweep
 * fixes the order of the moves. At a counted sample the slot sizes from count_members tell
 * count_included which risk sets are non-empty. The tally that results can be added to another
 * one, and print_posterior reads its fractions.
 */
#include "run/chain.hpp"

#include <algorithm>
#include <cstdint>

#include "run/record_chain.hpp"

namespace tovik {

namespace {
// `line` is a number the caller passes as a literal, reported together with kDriverSource; it does
// not follow the lines of this file.
void check_or_fatal(Matrix& m, Console& con, int line, const char* text) {
    if (m.check_env() != 0) con.fatal(kDriverSource, line, text);
}
}  // namespace

// Valid indices are 0 .. max_riskset - 1, and count() does not check them. `included` stays empty
// until the number of parameters is known.
RiskSetTally::RiskSetTally(int max_riskset)
    : with(static_cast<std::size_t>(max_riskset)), without(static_cast<std::size_t>(max_riskset)) {}

// `other` must have at least as many risk-set entries as this tally. A tally without `included`
// takes over the other's counts whole.
void RiskSetTally::add(const RiskSetTally& other) {
    for (std::size_t i = 0; i < with.size(); ++i) {
        with[i] += other.with[i];
        without[i] += other.without[i];
    }
    counted += other.counted;
    if (included.empty()) included = other.included;
    else
        for (std::size_t q = 0; q < included.size() && q < other.included.size(); ++q) included[q] += other.included[q];
    for (std::size_t k = 0; k < proposed.size(); ++k) {
        proposed[k] += other.proposed[k];
        accepted[k] += other.accepted[k];
    }
}

std::pair<float, float> RiskSetTally::fractions(std::size_t i) const {
    float a = static_cast<float>(with[i]), b = static_cast<float>(without[i]);
    if (counted > 0) {
        const float divisor = static_cast<float>(counted);
        a = a / divisor;
        b = b / divisor;
    }
    return {a, b};
}

SlotCounts count_members(const ChainSample& m) {
    // One pass per slot in use: a comparison the compiler turns into vector
    // code, faster than one pass of increments that wait on each other.
    SlotCounts counts{};
    const std::uint8_t* slot = m.riskset;
    const auto n = static_cast<std::size_t>(m.nr_individuals);
    const int slots = std::min(m.nr_riskset, kSlotCapacity);
    for (int s = 0; s < slots; ++s) {
        const auto want = static_cast<std::uint8_t>(s);
        int c = 0;
        for (std::size_t i = 0; i < n; ++i) c += slot[i] == want;
        counts[static_cast<std::size_t>(s)] = c;
    }
    return counts;
}

// `last` keeps a parameter that is a condition of several sets from counting twice: if parameter 7
// is in sets 1 and 3 of sample 12, set 1 stamps last[7] = 12 and set 3 then skips it. Sample
// numbers must differ between calls, since the stamps are not cleared. Slot 0, the baseline, is
// left out.
void count_included(const ChainSample& m, const SlotCounts& members, std::int64_t sample,
                    std::vector<std::int64_t>& last, std::vector<std::int64_t>& included) {
    for (int s = 1; s < m.nr_riskset && s < kSlotCapacity; ++s) {
        if (members[static_cast<std::size_t>(s)] == 0) continue;
        const SlotConditions& c = m.conditions[static_cast<std::size_t>(s)];
        for (int k = 0; k < c.count; ++k) {
            const auto at = static_cast<std::size_t>(c.parameter[k]);
            if (last[at] == sample) continue;
            last[at] = sample;
            ++included[at];
        }
    }
}

// The two divisions stay separate because sample points are multiples of the rate: runtime 100,
// rate 30 and burn-in 50 give 3 - 1 = 2 (sweeps 60 and 90), where (100 - 50) / 30 would give 1.
int counted_samples(const Settings& set) {
    return std::max(set.runtime / set.sample_rate - set.das_burnin / set.sample_rate, 0);
}

// Each move starts from the state the one before it left, and `move_kind` is set ahead of a move
// so that it names the one in progress. The checks between groups of moves use different texts,
// which narrows a broken state down to the moves since the last check.
void sweep(Matrix& m, const Settings& set, Console& con, int t) {
    check_or_fatal(m, con, 105, "env error 1");
    m.iteration = t;
    m.move_kind = MoveKind::snp;
    m.update_snp_one();
    m.move_kind = MoveKind::adjustment;
    m.update_adjust(0.2f);
    check_or_fatal(m, con, 118, "env error 2");
    m.move_kind = MoveKind::factor;
    m.update_env_one(0, -1);
    m.move_kind = MoveKind::mean;
    m.update_mean_normal(-1);
    m.move_kind = MoveKind::activation;
    m.update_active_risk_parameters();
    m.move_kind = MoveKind::swap;
    m.move_active_risk_parameters();
    m.move_kind = MoveKind::missing;
    if (set.use_missing_file != 0.0f) m.update_missing_fP(0);
    else m.update_missing(0);
    m.move_kind = MoveKind::mean;
    m.update_mean_normal(-1);
    m.move_kind = MoveKind::refresh;
    m.generate_p_riskset();
    if (!set.prior_only) m.calc_p_likelihood();
    m.test(0.0f);
    check_or_fatal(m, con, 149, "env error 3");
    m.move_kind = MoveKind::birth;  // a death says so itself
    m.update_riskset_nr();
    check_or_fatal(m, con, 153, "env error 5");
    // Each new sd is followed by a fresh draw of the means. This loop holds the sweep's only
    // update_varians call, so a ratio of 0 leaves that move out.
    for (int u = 0; u < set.mean_update_ratio; ++u) {
        m.move_kind = MoveKind::sd;
        m.update_varians(set.var_change);
        m.move_kind = MoveKind::mean;
        m.update_mean_normal(-1);
    }
}

void run_chain(Matrix& m, const Settings& set, Console& con, const ChainOptions& opt, RiskSetTally& tally) {
    RecordChain chain(m, m, set, con);
    run_sweeps(chain, set, opt, con, tally);
}

// Index 0 means no risk set besides the baseline, so P and Q are one minus the fractions there:
// 0.25 and 0.4 give 0.75 and 0.6. Run 0 lists the rows that are not zero in both columns; a later
// run prints only its summary, on the line its prefix began.
RunPosterior print_posterior(Console& con, const Settings& set, int j, const RiskSetTally& tally) {
    if (j == 0) con.out << "# Posterior distribution with and without empty risk sets" << '\n';
    else con.out << "permutation " << j << " ";
    float with0 = 0.0f, without0 = 0.0f;
    for (int i = 0; i < set.max_riskset; ++i) {
        const auto [a, b] = tally.fractions(static_cast<std::size_t>(i));
        if (i == 0) {
            with0 = a;
            without0 = b;
        }
        if (j == 0 && (a != 0.0f || b != 0.0f)) con.out << "# " << i << " riskset " << a << " " << b << '\n';
    }
    RunPosterior r{1.0f - with0, 1.0f - without0};
    con.out << "# P(nm>0)= " << r.P << " " << r.Q << '\n';
    return r;
}

}  // namespace tovik
