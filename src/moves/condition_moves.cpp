// New values for existing conditions, and swapping one condition for another
// parameter.
#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

// Returns the numbers 1 .. count, in order or shuffled, in a buffer that the next call overwrites.
// The identity case takes nothing from the generator.
const int* Matrix::permutation(int count, bool identity) {
    int* list = order_scratch_.data();
    if (identity) {
        for (int i = 0; i < count; ++i) list[i] = i + 1;
    } else {
        std::int32_t seed = rg.IRandom(0, 1000000);
        perm_uniform(count, seed, list);
    }
    return list;
}

void Matrix::new_snp(int slot, int parameter) {
    int v;
    if (allow_four) {
        v = rg.IRandom(1, 7);
    } else {
        v = rg.IRandom(1, 6);
        // Skips code 4 and keeps the other six equally likely: draws 4, 5, 6 become 5, 6, 7.
        if (v > 3) v = v + 1;
    }
    p_risk_parameters[static_cast<std::size_t>(pq(parameter, slot))] = static_cast<float>(v);
}

void Matrix::update_snp_one() {
    if (nr_riskset == 1) return;
    const int s = rg.IRandom(1, nr_riskset - 1);
    const int count = nr_active[static_cast<std::size_t>(s)];
    const int* list = permutation(count, count == 1);
    // Taking the first SNP in a random order picks evenly among the slot's SNP conditions; a slot
    // without one is left unchanged.
    for (int e = 0; e < count; ++e) {
        const int q = active_risk_parameters[static_cast<std::size_t>(lk(list[e] - 1, s))];
        if (q < nr_snp) {
            new_snp(s, q);
            generate_p_riskset();
            // The new value is drawn without regard to the old one, so the log ratio is 0.
            test(0.0f);
            return;
        }
    }
}

// Given a parameter, it only draws that threshold and leaves generate_p_riskset and test to the
// caller. With a negative parameter it picks an environmental condition itself and completes the
// move. Slot 0 stands for a random risk set.
void Matrix::update_env_one(int slot, int parameter) {
    if (slot == 0 && check_env() != 0) con.fatal(kRecordSource, 485, "error in env 1");
    if (p_nr_riskset == 1 || nr_env == 0) return;
    const int s = slot >= 1 ? slot : rg.IRandom(1, p_nr_riskset - 1);
    auto draw_threshold = [&](int q) {
        float sign = 1.0f;
        if (rg.IRandom(0, 1) == 1) sign = -1.0f;
        // Parameters number the SNPs first, then the factors: with nr_snp = 100, q = 102 is factor
        // 2.
        const int e = q - nr_snp;
        p_risk_parameters[static_cast<std::size_t>(pq(q, s))] =
            sign * FRandom(rg, env_min[static_cast<std::size_t>(e)], env_max[static_cast<std::size_t>(e)]);
    };
    if (parameter >= 0) {
        draw_threshold(parameter);
    } else {
        const int count = nr_active[static_cast<std::size_t>(s)];
        const int* list = permutation(count, false);
        for (int e = 0; e < count; ++e) {
            const int q = active_risk_parameters[static_cast<std::size_t>(lk(list[e] - 1, s))];
            if (q < nr_snp) continue;
            draw_threshold(q);
            generate_p_riskset();
            test(0.0f);
            // At most one threshold changes per call.
            break;
        }
    }
    if (slot == 0 && check_env() != 0) con.fatal(kRecordSource, 525, "error in env 2");
}

void Matrix::move_active_risk_parameters() {
    if (nr_riskset == 1) return;
    for (int i = 0; i < nr_individuals; ++i)
        if (p_riskset[static_cast<std::size_t>(i)] > nr_riskset) con.pause("fejl in move");
    const int s = rg.IRandom(1, nr_riskset - 1);
    const int P = nr_parameters;
    // Refused unless at least two parameters are inactive, which also means the search below has
    // something to find.
    if (nr_active[static_cast<std::size_t>(s)] >= P - 1) return;
    const int k = rg.IRandom(0, nr_active[static_cast<std::size_t>(s)] - 1);
    const int old = active_risk_parameters[static_cast<std::size_t>(lk(k, s))];
    for (int t = 1;;) {
        const int q = rg.IRandom(0, P - 1);
        // The old condition is still flagged here, so it cannot be drawn as its own replacement.
        if (p_active[static_cast<std::size_t>(pq(q, s))] == 0) {
            p_active[static_cast<std::size_t>(pq(old, s))] = 0;
            p_active_risk_parameters[static_cast<std::size_t>(lk(k, s))] = q;
            p_active[static_cast<std::size_t>(pq(q, s))] = 1;
            if (q < nr_snp) new_snp(s, q);
            else update_env_one(s, q);
            generate_p_riskset();
            // The number of conditions stays the same and the reverse swap is equally likely, so
            // the log ratio is 0.
            test(0.0f);
            return;
        }
        if (++t == 1001) con.out << "stuck in move" << '\n';
    }
}

}  // namespace tovik
