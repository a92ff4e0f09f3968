// Missing genotypes: allele frequencies, imputation, the probabilities of
// the missing-genotype file (read by io/missing_file) and the two redraw
// moves.
#include <string>
#include <vector>

#include "io/missing_file.hpp"
#include "model/matrix.hpp"
#include "util/sampling.hpp"

namespace tovik {

// True only when there is a name for each individual and each SNP. The warnings index the name
// lists without a further check, so they ask here first and fall back to numbers.
bool Matrix::named_cells() const {
    return set.prepared && set.prepared->individual_ids.size() == static_cast<std::size_t>(nr_individuals) &&
           set.prepared->snp_names.size() == static_cast<std::size_t>(nr_snp);
}

// Draws the two alleles independently, and the code is 1 plus the number of draws below the
// frequency. With f = 0.3, draws of 0.1 and 0.6 give 1 + 1 + 0 = 2; codes 1, 2 and 3 come up with
// probabilities 0.49, 0.42 and 0.09.
void Matrix::impute_from_maf(int i, int s) {
    const float f = maf[static_cast<std::size_t>(s)];
    float r1 = FRandom(rg, 0.0f, 1.0f);
    float r2 = FRandom(rg, 0.0f, 1.0f);
    int code = 1 + (r1 < f ? 1 : 0) + (r2 < f ? 1 : 0);
    set_data(i, 1 + s, static_cast<float>(code));
}

// Rebuilds missing_ind from the cells coded 0, then fills those cells. Afterwards the table no
// longer shows which genotypes were missing, and the redraw moves rely on the lists for that.
void Matrix::calc_maf() {
    for (int s = 0; s < nr_snp; ++s) {
        auto& list = missing_ind[static_cast<std::size_t>(s)];
        list.clear();
        float m = 0.0f;
        for (int i = 0; i < nr_individuals; ++i) {
            float g = data(i, 1 + s);
            // Codes 1, 2 and 3 stand for 0, 1 and 2 copies of the counted allele. Codes 1, 2, 3
            // and 0 give m = 3 over 3 present individuals, so a frequency of 3 / 6 = 0.5.
            if (g == 0.0f) list.push_back(i);
            else m = m + (g - 1.0f);
        }
        nr_missing[static_cast<std::size_t>(s)] = static_cast<int>(list.size());
        const int present = nr_individuals - static_cast<int>(list.size());
        if (present == 0) {
            // No genotype to estimate from (0/0): impute from an even frequency.
            warn_no_genotype(s);
            maf[static_cast<std::size_t>(s)] = 0.5f;
        } else {
            // 2 * present is exact in extended precision, also beyond 2^24.
            maf[static_cast<std::size_t>(s)] = static_cast<float>(static_cast<long double>(m) / (2.0L * present));
        }
    }
    // Cells are filled SNP by SNP and in rising order of individual; another order would give the
    // same random numbers to other cells.
    for (int s = 0; s < nr_snp; ++s) {
        for (int i : missing_ind[static_cast<std::size_t>(s)]) impute_from_maf(i, s);
    }
}

// The first probability strictly above t fixes the genotype; otherwise code 0 comes back with the
// running sums to draw from. For 0.2, 0.5, 0.3 a threshold of 0.9 gives code 0 and sums 0.2, 0.7,
// 1.0, while 0.4 gives code 2. Below 0.5 more than one can pass, and the lowest code wins.
MissingResolution resolve_missing(float p1, float p2, float p3, float t) {
    if (p1 > t) return {1, {}};
    if (p2 > t) return {2, {}};
    if (p3 > t) return {3, {}};
    const long double q1 = p1, q2 = p2, q3 = p3;
    return {0, {static_cast<float>(q1), static_cast<float>(q2 + q1), static_cast<float>((q3 + q2) + q1)}};
}

// Has to run before calc_maf fills the missing cells: the search for uncovered cells looks for
// code 0, and a genotype fixed here is then counted as observed. Other cells are kept under
// individual * nr_snp + SNP, so individual 2, SNP 3 of 10 has key 23. The product is taken in 64
// bits, as it can pass the range of an int.
void Matrix::apply_missing_probabilities(const std::vector<MissingProbability>& cells, float t,
                                         const std::string& name) {
    for (const MissingProbability& e : cells) {
        const MissingResolution r = resolve_missing(e.p1, e.p2, e.p3, t);
        if (r.code != 0) set_data(e.individual, 1 + e.snp, static_cast<float>(r.code));
        else missing_gt_prob[static_cast<std::int64_t>(e.individual) * nr_snp + e.snp] = r.cumulative;
    }

    // Missing genotypes the file gives no probabilities for are drawn from
    // the allele frequency; say so, as a wrong numbering shows this way.
    std::int64_t uncovered = 0;
    int first_i = 0, first_s = 0;
    for (int i = 0; i < nr_individuals; ++i) {
        for (int s = 0; s < nr_snp; ++s) {
            if (data(i, 1 + s) != 0.0f || missing_gt_prob.count(static_cast<std::int64_t>(i) * nr_snp + s) != 0)
                continue;
            // The count is compared before it goes up, so only the first uncovered cell is
            // remembered.
            if (uncovered++ == 0) {
                first_i = i;
                first_s = s;
            }
        }
    }
    warn_uncovered(name, uncovered, first_i, first_s);
}

void Matrix::warn_no_genotype(int s) const {
    con.err << "tovik: warning: " << set.the_filename << ": ";
    // One value stands before the SNPs on a line and positions count from 1, so SNP 0 is number 2.
    if (named_cells()) con.err << "site " << set.prepared->snp_names[static_cast<std::size_t>(s)];
    else con.err << "SNP " << s << " (number " << s + 2 << " on each line)";
    con.err << " has no genotype; it is imputed with allele frequency 0.5" << '\n';
}

void Matrix::warn_uncovered(const std::string& name, std::int64_t uncovered, int first_i, int first_s) const {
    if (uncovered > 0)
        con.err << "tovik: warning: " << name << ": " << uncovered << " missing genotype" << (uncovered == 1 ? "" : "s")
                << " (the first: "
                << (named_cells() ? "sample " + set.prepared->individual_ids[static_cast<std::size_t>(first_i)] +
                                        ", site " + set.prepared->snp_names[static_cast<std::size_t>(first_s)]
                                  : "individual " + std::to_string(first_i) + ", SNP " + std::to_string(first_s) +
                                        ", counted from 0")
                << ") " << (uncovered == 1 ? "has" : "have") << " no probabilities here and "
                << (uncovered == 1 ? "is" : "are") << " drawn from the allele frequency" << '\n';
}

void Matrix::open_missingfile(float t) {
    // Packed genotypes: the fast study applies the probabilities itself.
    if (!holds_genotypes()) return;
    if (set.prepared) {
        apply_missing_probabilities(set.prepared->missing, t, set.prepared->source);
        return;
    }
    const std::string& name = set.the_missingfile;
    const std::vector<io::MissingCell> read = io::read_missing_file(name, nr_individuals, nr_snp, con);
    std::vector<MissingProbability> cells;
    cells.reserve(read.size());
    for (const io::MissingCell& c : read) cells.push_back({c.individual, c.snp, c.p[0], c.p[1], c.p[2]});
    apply_missing_probabilities(cells, t, name);
}

// Redraws all missing cells of one SNP as a single proposal, accepted or undone together. `draw`
// may write only the cell it is given, since nothing else is put back.
template <class Draw>
void Matrix::redraw_missing(int s, Draw draw) {
    // 0 asks for a SNP picked at random; another value is taken as the SNP itself.
    if (s == 0) s = rg.IRandom(0, nr_snp - 1);
    if (s < 0 || s >= nr_snp) return;  // no SNP at all
    const auto& list = missing_ind[static_cast<std::size_t>(s)];
    if (list.empty()) return;
    // The data table is the only copy of the genotypes: remember and undo.
    std::vector<float>& old = missing_old_;
    old.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        const int i = list[k];
        old[k] = static_cast<float>(static_cast<int>(data(i, 1 + s)));
        draw(i, s);
    }
    // Comes after the whole list is redrawn, so that the test judges the new genotypes together.
    generate_p_riskset();
    if (!test(0.0f)) {
        for (std::size_t k = 0; k < list.size(); ++k) set_data(list[k], 1 + s, old[k]);
    }
}

void Matrix::update_missing(int snp) {
    redraw_missing(snp, [this](int i, int s) { impute_from_maf(i, s); });
}

void Matrix::update_missing_fP(int snp) {
    redraw_missing(snp, [this](int i, int s) {
        auto it = missing_gt_prob.find(static_cast<std::int64_t>(i) * nr_snp + s);
        if (it == missing_gt_prob.end()) {
            // No probabilities in the file for this cell: draw from the
            // allele frequency instead.
            impute_from_maf(i, s);
            return;
        }
        const auto& c = it->second;
        float r = FRandom(rg, 0.0f, 1.0f);
        // The third genotype takes whatever is left, so rounding in the last sum has no effect.
        // With sums 0.2 and 0.7, a draw of 0.5 gives 2 and a draw of exactly 0.7 gives 3.
        set_data(i, 1 + s, c[0] > r ? 1.0f : (c[1] > r ? 2.0f : 3.0f));
    });
}

}  // namespace tovik
