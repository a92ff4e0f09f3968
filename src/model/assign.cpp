// Placement of every individual in the first risk set (by the order of the
// means) whose conditions it meets; the threshold consistency check.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

namespace {

// Visiting order of the proposed slots; returns the number of positions visited.
int slot_order(const Matrix& m, int* order) {
    // The keys are the proposed means, or their distances from the mean of slot 0: means 5, 7, 2
    // give keys 0, 2, 3. The count must not exceed RISK_SET_CAPACITY, which also sizes the
    // callers' order arrays.
    float keys[Matrix::RISK_SET_CAPACITY];
    for (int s = 0; s < m.p_nr_riskset; ++s) {
        keys[s] = m.higher_mean ? m.p_mean[static_cast<std::size_t>(s)]
                                : std::fabs(m.p_mean[static_cast<std::size_t>(s)] - m.p_mean[0]);
    }
    OrderFloat(keys, m.p_nr_riskset, order);
    // The last position is not visited: an individual that no visited slot takes keeps 0. With a
    // single slot nothing is visited and everyone stays in slot 0.
    return m.p_nr_riskset - 1;
}

}  // namespace

// Tells whether genotype g meets the condition with this code. fatal_missing is set for code 0 and
// never cleared, so the caller must start it at false. An unknown code prints a message and counts
// as met.
bool Matrix::snp_mask_met(int code, float g, bool& fatal_missing) {
    switch (code) {
        case 0: fatal_missing = true; return false;
        case 1: return g == 1.0f;
        case 2: return g == 2.0f;
        case 3: return g == 3.0f;
        case 4:
            if (!allow_four) con.pause("error in generate risksets - four not allowed");
            return true;
        case 5: return g != 3.0f;
        case 6: return g != 1.0f;
        case 7: return g != 2.0f;
        default: con.out << "error in generate risk groups " << code << '\n'; return true;
    }
}

// Goes through the individuals one by one and stops at the first condition that fails, genotypes
// before the other factors. A code that prints, pauses or ends the run therefore acts only when an
// unplaced individual gets as far as it. generate_p_riskset() must place everyone alike whenever
// all codes are plain.
void Matrix::generate_p_riskset_reference() {
    if (p_nr_riskset == 0) return;
    std::fill(p_riskset.begin(), p_riskset.end(), 0);
    int order[RISK_SET_CAPACITY];
    const int visited = slot_order(*this, order);
    for (int k = 0; k < visited; ++k) {
        const int s = order[k];
        for (int i = 0; i < nr_individuals; ++i) {
            if (p_riskset[static_cast<std::size_t>(i)] != 0) continue;
            bool met = true;
            for (int c = 0; met && c < p_nr_active[static_cast<std::size_t>(s)]; ++c) {
                const int q = p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
                if (p_active[static_cast<std::size_t>(pq(q, s))] == 0 || q >= nr_snp) continue;
                bool fatal_missing = false;
                const int code = static_cast<int>(p_risk_parameters[static_cast<std::size_t>(pq(q, s))]);
                met = snp_mask_met(code, data(i, nr_traits + q), fatal_missing);
                if (fatal_missing) con.fatal(kRecordSource, 1446, "missing error");
            }
            for (int c = 0; met && c < p_nr_active[static_cast<std::size_t>(s)]; ++c) {
                const int q = p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
                if (p_active[static_cast<std::size_t>(pq(q, s))] == 0 || q < nr_snp) continue;
                const float t = p_risk_parameters[static_cast<std::size_t>(pq(q, s))];
                const float x = data(i, nr_traits + q);
                // The sign of the threshold gives the direction: 2.5 asks for x >= 2.5, and -2.5
                // asks for x <= 2.5.
                met = t > 0.0f ? x >= t : x <= -t;
            }
            if (met) p_riskset[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(s);
        }
    }
}

void Matrix::generate_p_riskset() {
    if (p_nr_riskset == 0) return;
    int order[RISK_SET_CAPACITY];
    const int visited = slot_order(*this, order);

    // Codes that print, pause or end the run need the literal evaluation order.
    for (int k = 0; k < visited; ++k) {
        const int s = order[k];
        for (int c = 0; c < p_nr_active[static_cast<std::size_t>(s)]; ++c) {
            const int q = p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
            if (q >= nr_snp || p_active[static_cast<std::size_t>(pq(q, s))] == 0) continue;
            const float v = p_risk_parameters[static_cast<std::size_t>(pq(q, s))];
            // The range keeps the converted code within 1 to 7, the entries of the table below
            // that are used. A NaN fails both comparisons and so goes to the reference version as
            // well.
            const bool plain = v >= 1.0f && v < 8.0f && (allow_four || static_cast<int>(v) != 4);
            if (!plain) {
                generate_p_riskset_reference();
                return;
            }
        }
    }

    // Every condition is a plain test here, so a slot takes the unplaced
    // individuals that meet all its conditions, whatever the order of the
    // tests. Blocks small enough for the first-level cache; within a block
    // one pass per condition over flag bytes, all of them vectorisable.
    const std::size_t n = static_cast<std::size_t>(nr_individuals);
    std::uint8_t* const out = p_riskset.data();
    constexpr std::size_t kBlock = 2048;
    std::uint8_t flag[kBlock];
    for (std::size_t lo = 0; lo < n; lo += kBlock) {
        const std::size_t len = std::min(kBlock, n - lo);
        std::uint8_t* o = out + lo;
        std::memset(o, 0, len);
        for (int k = 0; k < visited; ++k) {
            const int s = order[k];
            // flag holds 1 for each individual that can still enter this slot. Before the first
            // slot nobody is placed; later, a nonzero output byte shuts an individual out, so the
            // earlier slot wins.
            if (k == 0) std::memset(flag, 1, len);
            else
                for (std::size_t i = 0; i < len; ++i) flag[i] = o[i] == 0;
            for (int c = 0; c < p_nr_active[static_cast<std::size_t>(s)]; ++c) {
                const int q = p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
                if (p_active[static_cast<std::size_t>(pq(q, s))] == 0) continue;
                const float v = p_risk_parameters[static_cast<std::size_t>(pq(q, s))];
                if (q < nr_snp) {
                    // Codes 1-3 accept one genotype, 5-7 all but one, 4 all.
                    const int code = static_cast<int>(v);
                    if (code == 4) continue;
                    // The genotype each code compares with; inv turns the answer round for codes 5
                    // to 7. Code 2 keeps g == 2. Code 5 looks up 3 and inverts, so genotype 3
                    // gives 1 ^ 1 = 0 and genotype 1 gives 0 ^ 1 = 1, as g != 3 does in
                    // snp_mask_met().
                    static constexpr std::uint8_t kGenotype[8] = {0, 1, 2, 3, 0, 3, 1, 2};
                    const std::uint8_t a = kGenotype[code];
                    const std::uint8_t inv = code >= 5 ? 1 : 0;
                    // Genotypes come from the byte columns of geno_ here and from data() in the
                    // reference version, so the two must hold the same values.
                    const std::uint8_t* g = geno_[static_cast<std::size_t>(q)].data() + lo;
                    for (std::size_t i = 0; i < len; ++i)
                        flag[i] &= static_cast<std::uint8_t>(static_cast<std::uint8_t>(g[i] == a) ^ inv);
                } else {
                    const float* x = cols_[static_cast<std::size_t>(nr_traits + q)].data() + lo;
                    if (v > 0.0f) {
                        for (std::size_t i = 0; i < len; ++i) flag[i] &= static_cast<std::uint8_t>(x[i] >= v);
                    } else {
                        const float t = -v;
                        for (std::size_t i = 0; i < len; ++i) flag[i] &= static_cast<std::uint8_t>(x[i] <= t);
                    }
                }
            }
            const auto slot = static_cast<std::uint8_t>(s);
            // Negating a flag of 1 gives a byte of all ones, so the AND yields the slot number; a
            // flag of 0 yields 0. The OR acts as an assignment because a flagged output byte is
            // still 0.
            for (std::size_t i = 0; i < len; ++i) o[i] |= static_cast<std::uint8_t>(-flag[i] & slot);
        }
    }
}

// Looks at the committed and the proposed state and returns 1 at the first active threshold whose
// size is below the factor's minimum, after printing it; otherwise 0. The sign is dropped because
// it only gives the direction: with a minimum of 0.5, a threshold of -0.3 is reported. Nothing is
// changed, and accept() goes on after a report.
int Matrix::check_env() {
    for (int e = 0; e < nr_env; ++e) {
        const int q = nr_snp + e;
        const float lo = env_min[static_cast<std::size_t>(e)];
        for (int half = 0; half < 2; ++half) {
            const int count = half == 0 ? nr_riskset : p_nr_riskset;
            const auto& flags = half == 0 ? active : p_active;
            const auto& values = half == 0 ? risk_parameters : p_risk_parameters;
            // Starts at 1: slot 0 is not checked.
            for (int s = 1; s < count; ++s) {
                const float v = values[static_cast<std::size_t>(pq(q, s))];
                if (flags[static_cast<std::size_t>(pq(q, s))] != 0 && lo > std::fabs(v)) {
                    con.out << (half == 0 ? "ENV" : "pENV") << e << "riskset" << s << "= " << v << " minE " << lo
                            << " maxE " << env_max[static_cast<std::size_t>(e)] << '\n';
                    return 1;
                }
            }
        }
    }
    return 0;
}

}  // namespace tovik
