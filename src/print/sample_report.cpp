// Printed forms of a sampled state; the count of non-empty slots.
#include <array>
#include <cmath>

#include "model/matrix.hpp"

namespace tovik {

namespace {
using SlotCounts = std::array<int, Matrix::RISK_SET_CAPACITY>;

// Counts individuals by risk set number. Slots that no individual uses stay 0, and numbers at or
// above the capacity are left out.
SlotCounts count_members(const Matrix& m) {
    SlotCounts counts{};
    for (int i = 0; i < m.nr_individuals; ++i) {
        const int s = m.riskset[static_cast<std::size_t>(i)];
        if (s < Matrix::RISK_SET_CAPACITY) ++counts[static_cast<std::size_t>(s)];
    }
    return counts;
}
}  // namespace

// Checks that each individual's set number is below nr_riskset, then takes the empty sets from the
// total. With 4 sets holding 5, 0, 3 and 0 individuals, 2 are empty and the result is 2.
int Matrix::true_nr_riskset() {
    for (int i = 0; i < nr_individuals; ++i)
        if (riskset[static_cast<std::size_t>(i)] > nr_riskset - 1)
            con.fatal(kRecordSource, 1321, "fejl in true nr risk set");
    const SlotCounts counts = count_members(*this);
    int empty = 0;
    for (int s = 0; s < nr_riskset; ++s)
        if (counts[static_cast<std::size_t>(s)] == 0) ++empty;
    return nr_riskset - empty;
}

// Averages the fitted values of each set's members into out, which needs room for nr_riskset
// values. Members fitted at 1.0 and 2.0 give 1.5; an empty set keeps 0.
void Matrix::calc_mean(float* out) {
    float n[RISK_SET_CAPACITY];
    for (int s = 0; s < nr_riskset; ++s) {
        out[s] = 0.0f;
        n[s] = 0.0f;
    }
    for (int i = 0; i < nr_individuals; ++i) {
        // The fitted value stays in extended precision until it is added.
        const long double f =
            static_cast<long double>(p_mean[p_riskset[static_cast<std::size_t>(i)]]) + adjustment_term(i, p_adjust);
        // The fitted value comes from the p_ arrays, but the individual is grouped by riskset.
        const int s = riskset[static_cast<std::size_t>(i)];
        // The sum is rounded to float at each step, so changing the order of the individuals can
        // change the last digits.
        out[s] = static_cast<float>(f + out[s]);
        n[s] = n[s] + 1.0f;
    }
    for (int s = 0; s < nr_riskset; ++s)
        if (n[s] != 0.0f) out[s] = out[s] / n[s];
}

void Matrix::print_sample(int t) {
    const int tnr = true_nr_riskset();
    const SlotCounts counts = count_members(*this);
    con.out << "# " << t << " like: " << like << " SD: " << sd << " u0: " << mean[0] << " "
            << " Tnr " << tnr << " empty: " << counts[0] << " ";
    for (int j = 0; j < nr_adjust; ++j) con.out << adjust[static_cast<std::size_t>(j)] << " ";
    con.out << '\n';
}

// Prints a line for each set from 1 up, so with set 0 alone there is nothing to print.
void Matrix::print_active_risk_parameters(int /*unused*/) {
    if (nr_riskset < 1) con.fatal(kRecordSource, 852, "tatal2 dumt");
    if (nr_riskset == 1) return;
    float adjusted[RISK_SET_CAPACITY];
    calc_mean(adjusted);
    const SlotCounts counts = count_members(*this);
    for (int s = 1; s < nr_riskset; ++s) {
        con.out << "% " << iteration << " ";
        for (int q = 0; q < nr_parameters; ++q) {
            if (active[static_cast<std::size_t>(pq(q, s))] == 1) {
                const float v = risk_parameters[static_cast<std::size_t>(pq(q, s))];
                // Two decimals cut toward zero, through a whole number of
                // hundredths: an integer has no sign, so (-0.01, 0] shows 0.
                float hundredths = std::trunc(v * 100.0f);
                // For -0.004 the cut gives -0, which compares equal to 0 and is replaced, so no
                // minus sign is printed. A value of 2.349 becomes 234 and shows as 2.34.
                if (hundredths == 0.0f) hundredths = 0.0f;
                const float shown = hundredths / 100.0f;
                con.out << shown << " ";
                // Tests the uncut value: 7.004 shows as 7 and is still reported.
                if (q < nr_snp && (v < 1.0f || v > 7.0f)) {
                    con.out << "error in print" << '\n';
                    con.pause();
                }
            } else {
                con.out << "0"
                        << " ";
            }
        }
        con.out << "nr " << counts[static_cast<std::size_t>(s)] << " u" << s << ": "
                << mean[static_cast<std::size_t>(s)] << " adjusted: " << adjusted[s] << '\n';
    }
}

}  // namespace tovik
