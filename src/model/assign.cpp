// Placement of every individual in the first risk set (by the order of the
// means) whose conditions it meets; the threshold consistency check.
#include <cmath>
#include <cstring>

#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

namespace {

// Genotypes a mask code accepts, as bits over the stored codes
// (bit 0: any value other than 1, 2, 3).
constexpr std::uint8_t kAccepted[8] = {0, 0b0010, 0b0100, 0b1000, 0b1111, 0b0111, 0b1101, 0b1011};

// Visiting order of the proposed slots; returns the number of positions visited.
int slot_order(const Matrix& m, int* order) {
    float keys[Matrix::RISK_SET_CAPACITY];
    for (int s = 0; s < m.p_nr_riskset; ++s) {
        keys[s] = m.higher_mean ? m.p_mean[static_cast<std::size_t>(s)]
                                : std::fabs(m.p_mean[static_cast<std::size_t>(s)] - m.p_mean[0]);
    }
    OrderFloat(keys, m.p_nr_riskset, order);
    return m.p_nr_riskset - 1;
}

}  // namespace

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
        default:
            con.out << "error in generate risk groups " << code << '\n';
            return true;
    }
}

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
            const bool plain = v >= 1.0f && v < 8.0f && (allow_four || static_cast<int>(v) != 4);
            if (!plain) {
                generate_p_riskset_reference();
                return;
            }
        }
    }

    const std::size_t n = static_cast<std::size_t>(nr_individuals);
    std::uint8_t* out = p_riskset.data();
    std::uint8_t* flag = scratch_flags_.data();
    std::memset(out, 0, n);
    for (int k = 0; k < visited; ++k) {
        const int s = order[k];
        if (k == 0) std::memset(flag, 1, n);
        else
            for (std::size_t i = 0; i < n; ++i) flag[i] = out[i] == 0;
        for (int c = 0; c < p_nr_active[static_cast<std::size_t>(s)]; ++c) {
            const int q = p_active_risk_parameters[static_cast<std::size_t>(lk(c, s))];
            if (p_active[static_cast<std::size_t>(pq(q, s))] == 0) continue;
            const float v = p_risk_parameters[static_cast<std::size_t>(pq(q, s))];
            if (q < nr_snp) {
                const unsigned bits = kAccepted[static_cast<int>(v)];
                const std::uint8_t* g = geno_[static_cast<std::size_t>(q)].data();
                for (std::size_t i = 0; i < n; ++i) flag[i] &= static_cast<std::uint8_t>((bits >> g[i]) & 1u);
            } else {
                const float* x = cols_[static_cast<std::size_t>(nr_traits + q)].data();
                if (v > 0.0f) {
                    for (std::size_t i = 0; i < n; ++i) flag[i] &= static_cast<std::uint8_t>(x[i] >= v);
                } else {
                    const float t = -v;
                    for (std::size_t i = 0; i < n; ++i) flag[i] &= static_cast<std::uint8_t>(x[i] <= t);
                }
            }
        }
        const auto slot = static_cast<std::uint8_t>(s);
        for (std::size_t i = 0; i < n; ++i) out[i] |= static_cast<std::uint8_t>(flag[i] * slot);
    }
}

int Matrix::check_env() {
    for (int e = 0; e < nr_env; ++e) {
        const int q = nr_snp + e;
        const float lo = env_min[static_cast<std::size_t>(e)];
        for (int half = 0; half < 2; ++half) {
            const int count = half == 0 ? nr_riskset : p_nr_riskset;
            const auto& flags = half == 0 ? active : p_active;
            const auto& values = half == 0 ? risk_parameters : p_risk_parameters;
            for (int s = 1; s < count; ++s) {
                const float v = values[static_cast<std::size_t>(pq(q, s))];
                if (flags[static_cast<std::size_t>(pq(q, s))] != 0 && lo > std::fabs(v)) {
                    con.out << (half == 0 ? "ENV" : "pENV") << e << "riskset" << s << "= " << v
                            << " minE " << lo << " maxE " << env_max[static_cast<std::size_t>(e)] << '\n';
                    return 1;
                }
            }
        }
    }
    return 0;
}

}  // namespace tovik
