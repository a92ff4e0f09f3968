/*
 * Builds the read-only study that the sampler works on, from plain columns, from a packed reading,
 * or from another study with its missing cells filled in. The first two routes copy the tables
 * first, then settle the genotype codes, then list the missing cells SNP by SNP. That order of
 * cells is what the imputed codes, the probabilities and the per-SNP ranges are all indexed by.
 * The remaining functions look up missing cells and evaluate the log priors computed with the
 * tables.
 */
#include "fast/study.hpp"

#include <math.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

namespace tovik::fast {

namespace {

// Truncated geometric distribution with ratio q on lo .. hi, in logarithms.
std::vector<double> log_geometric(double q, int lo, int hi, std::size_t size) {
    // Entries outside lo .. hi keep -inf, a prior of zero.
    std::vector<double> t(size, -std::numeric_limits<double>::infinity());
    double S = 0;
    // S normalises the powers over lo .. hi: for q = 0.5 on 1 .. 3 it is 0.875, giving 4/7, 2/7
    // and 1/7.
    for (int j = lo; j <= hi; ++j) S += std::pow(q, j);
    for (int j = lo; j <= hi; ++j) t[static_cast<std::size_t>(j)] = j * std::log(q) - std::log(S);
    return t;
}

}  // namespace

Study::Study(const StudyData& m, const Settings& set)
    : n(m.nr_individuals), nr_snp(m.nr_snp), nr_env(m.nr_env), nr_adjust(m.nr_adjust), P(m.nr_parameters) {
    // Comes first because the error message below uses filename.
    take_tables(m, set);
    auto codes = std::make_shared<io::PackedGenotypes>(m.nr_individuals, m.nr_snp);
    // The member is a pointer to const; the codes are filled in through the local one, which
    // shares the same object.
    genotypes_ = codes;
    // The leading 0 makes snp_cells one longer than missing_snps, so that entry k + 1 ends the
    // range of the k-th SNP.
    snp_cells.push_back(0);
    for (int s = 0; s < nr_snp; ++s) {
        const float* g = m.column(1 + s);
        std::uint64_t* w = codes->snp_words(s);
        const auto before = cell_individual.size();
        for (std::int64_t i = 0; i < n; ++i) {
            const float v = g[i];
            int code = 0;
            if (v == 1.0f) code = 1;
            else if (v == 2.0f) code = 2;
            else if (v == 3.0f) code = 3;
            else if (v != 0.0f) {
                // NaN ends here too, as it compares unequal to 0.
                std::ostringstream msg;
                msg << filename << ": individual " << i + 1 << ", SNP " << s + 1 << " holds the genotype code " << v
                    << "; --sampler fast takes 0 (missing), 1, 2 and 3 only";
                throw UserError{msg.str()};
            }
            // Individual 35 goes to word 1, bits 6 and 7. The OR relies on the field still being
            // 0, each cell being written once.
            w[i / 32] |= static_cast<std::uint64_t>(code) << (2 * (i % 32));
            if (code == 0) {
                // The key i * nr_snp + s is computed in 64 bits because i is.
                const auto it = m.missing_gt_prob.find(i * nr_snp + s);
                add_missing_cell(i, s, it != m.missing_gt_prob.end() ? &it->second : nullptr);
            }
        }
        // Only SNPs with a missing cell get an entry, so the ranges in snp_cells are never empty.
        if (cell_individual.size() != before) {
            missing_snps.push_back(s);
            snp_cells.push_back(static_cast<std::int64_t>(cell_individual.size()));
        }
    }
}

// genotypes_ points into the packed reading and shares its ownership, which keeps the whole
// reading alive while its codes are in use.
Study::Study(std::shared_ptr<const io::PackedStudy> packed, const StudyData& m, const Settings& set)
    : n(m.nr_individuals), nr_snp(m.nr_snp), nr_env(m.nr_env), nr_adjust(m.nr_adjust), P(m.nr_parameters),
      genotypes_(packed, &packed->genotypes) {
    if (genotypes_->individuals() != n || genotypes_->snps() != nr_snp)
        throw std::invalid_argument("a packed study of another size than its record");
    take_tables(m, set);
    // The record's rule for cells with probabilities: those it fixes become
    // observed codes (in a copy of the codes), the others keep their
    // cumulative probabilities.
    std::unordered_map<std::int64_t, std::array<float, 3>> prob;
    // Stays null until a cell is fixed, so the codes are copied only when one has to change and
    // the shared reading is left as it was.
    std::shared_ptr<io::PackedGenotypes> fixed;
    if (set.use_missing_file != 0.0f)
        for (const io::MissingCell& c : packed->missing) {
            const MissingResolution r = resolve_missing(c.p[0], c.p[1], c.p[2], set.missing_threshold);
            if (r.code == 0) {
                // Code 0 means the cell stays missing; its key matches the one
                // find_missing_cells() looks up.
                prob[static_cast<std::int64_t>(c.individual) * nr_snp + c.snp] = r.cumulative;
                continue;
            }
            if (!fixed) fixed = std::make_shared<io::PackedGenotypes>(packed->genotypes);
            fixed->set(c.individual, c.snp, r.code);
        }
    // Must precede the search below, which reads genotypes_: a fixed cell no longer has code 0 and
    // so is not listed as missing.
    if (fixed) genotypes_ = std::move(fixed);
    find_missing_cells(prob);
}

// Starts as a copy of `read`, which shares its codes and class counts; both are replaced here so
// that `read` does not change.
Study::Study(const Study& read, const std::vector<std::uint8_t>& imputed) : Study(read) {
    class_counts_ = std::make_shared<ClassCounts>();  // other codes
    if (imputed.size() != cell_individual.size())
        throw std::invalid_argument("imputed codes of another number of cells than the study's");
    auto codes = std::make_shared<io::PackedGenotypes>(read.genotypes());
    // The cell lists say where each imputed code belongs, so they are emptied only after this
    // loop.
    for (std::size_t k = 0; k < missing_snps.size(); ++k)
        for (auto c = snp_cells[k]; c < snp_cells[k + 1]; ++c)
            codes->set(cell_individual[static_cast<std::size_t>(c)], missing_snps[k],
                       imputed[static_cast<std::size_t>(c)]);
    genotypes_ = std::move(codes);
    missing_snps.clear();
    snp_cells.assign(1, 0);
    // Swapping with an empty temporary releases the memory, which clear() would keep.
    std::vector<std::int32_t>().swap(cell_individual);
    std::vector<std::int64_t>().swap(prob_cells);
    std::vector<std::array<float, 3>>().swap(cell_prob);
    uncovered = 0;
    first_uncovered_individual = first_uncovered_snp = 0;
}

// Goes over the codes twice, first to count and then to list. The cells come out by SNP and then
// by individual, as the searches in missing_index() and prob_at_or_after() need.
void Study::find_missing_cells(const std::unordered_map<std::int64_t, std::array<float, 3>>& prob) {
    snp_cells.push_back(0);
    const io::PackedGenotypes& g = *genotypes_;
    const std::int64_t words = g.words_per_snp();
    // Room for exactly the cells (tens of millions in a large panel): the
    // missing codes counted first, those past the last individual left out.
    const std::int64_t past = 32 * words - n;
    std::int64_t cells = 0;
    for (int s = 0; s < nr_snp; ++s) {
        const std::uint64_t* w = g.snp_words(s);
        for (std::int64_t k = 0; k < words; ++k) cells += std::popcount(io::codes_in(w[k], 1u));
        cells -= past;
    }
    cell_individual.reserve(static_cast<std::size_t>(cells));
    for (int s = 0; s < nr_snp; ++s) {
        const std::uint64_t* w = g.snp_words(s);
        const auto before = cell_individual.size();
        for (std::int64_t k = 0; k < words; ++k) {
            std::uint64_t zero = io::codes_in(w[k], 1u);
            while (zero != 0) {
                // Each code takes two bits, so a lowest set bit of 6 in word 1 is individual 32 +
                // 3 = 35.
                const std::int64_t i = 32 * k + std::countr_zero(zero) / 2;
                zero &= zero - 1;
                // Bits are taken in ascending order, so the rest of this word lies past the last
                // individual as well.
                if (i >= n) break;
                const auto it = prob.find(i * nr_snp + s);
                add_missing_cell(i, s, it != prob.end() ? &it->second : nullptr);
            }
        }
        if (cell_individual.size() != before) {
            missing_snps.push_back(s);
            snp_cells.push_back(static_cast<std::int64_t>(cell_individual.size()));
        }
    }
}

void Study::add_missing_cell(std::int64_t i, int s, const std::array<float, 3>* prob) {
    if (prob) {
        // The present size is the index this cell is about to get, so cell_individual must grow
        // only at the end.
        prob_cells.push_back(static_cast<std::int64_t>(cell_individual.size()));
        cell_prob.push_back(*prob);
    } else {
        // SNP by SNP, so the first by individual is the lowest individual,
        // the lowest SNP among its cells.
        if (uncovered == 0 || i < first_uncovered_individual) {
            // The strict comparison keeps the earlier SNP on a tie: cells (5, SNP 2), (3, SNP 4),
            // (3, SNP 7) leave individual 3, SNP 4.
            first_uncovered_individual = static_cast<int>(i);
            first_uncovered_snp = s;
        }
        ++uncovered;
    }
    cell_individual.push_back(static_cast<std::int32_t>(i));
}

// Returns prob_cells.size() when no such cell follows, so a caller must check before indexing.
std::size_t Study::prob_at_or_after(std::int64_t c) const {
    return static_cast<std::size_t>(std::lower_bound(prob_cells.begin(), prob_cells.end(), c) - prob_cells.begin());
}

// Counts capacity rather than size, and counts shared genotypes in full for each study that shares
// them.
std::size_t Study::genotype_bytes() const {
    return genotypes_->bytes() + missing_snps.capacity() * sizeof(int) + snp_cells.capacity() * sizeof(std::int64_t) +
           cell_individual.capacity() * sizeof(std::int32_t) + prob_cells.capacity() * sizeof(std::int64_t) +
           cell_prob.capacity() * sizeof(std::array<float, 3>);
}

// Needs n and the column counts, which the constructors set in their initialisers.
void Study::take_tables(const StudyData& m, const Settings& set) {
    filename = set.the_filename;
    optionfile = set.the_optionfile;
    for (int e = 0; e < nr_env; ++e) {
        // Columns run SNPs from 1, then factors, then covariates: with 10 SNPs and 2 factors, the
        // factors are 11 and 12 and the covariates start at 13.
        const float* x = m.column(1 + nr_snp + e);
        std::vector<std::int64_t> order;
        order.reserve(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i)
            if (!std::isnan(x[i])) order.push_back(i);
        // NaN had to go first, since it would break the ordering that sort needs. Values 2, NaN,
        // 1.5, 2 give the order 2, 0, 3; equal values keep their individuals ascending.
        std::stable_sort(order.begin(), order.end(), [x](std::int64_t a, std::int64_t b) { return x[a] < x[b]; });
        std::vector<float> sorted(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) sorted[k] = x[order[k]];
        factor_order.push_back(std::move(order));
        factor_sorted.push_back(std::move(sorted));
    }
    env_min = m.env_min;
    env_max = m.env_max;
    trait.assign(m.column(m.trait_column), m.column(m.trait_column) + n);
    for (int j = 0; j < nr_adjust; ++j) {
        const float* x = m.column(1 + nr_snp + nr_env + j);
        covariate.emplace_back(x, x + n);
    }
    trait_min = m.trait_min;
    trait_max = m.trait_max;
    average_mean = m.average_mean;
    midrange = m.midrange;
    kappa = m.kappa;
    max_active = m.max_active;
    max_riskset = m.max_riskset;
    min_riskset = set.min_riskset;
    higher_mean = m.higher_mean;
    binary = m.binary_trait;
    allow_four = m.allow_four;
    use_midrange = set.use_midrange;
    use_missing_file = set.use_missing_file != 0.0f;
    prior_only = set.prior_only;
    logistic = set.logistic;
    max_sd = set.the_max_varians;
    sd_step = set.var_change;
    start_sd = set.start_varians;
    mean_update_ratio = set.mean_update_ratio;
    // The size leaves room for index max_riskset + 1, which holds -inf, so a step to one slot too
    // many has prior zero.
    log_prior_slots = log_geometric(1.0 - static_cast<double>(set.riskset_prior_p), set.min_riskset, max_riskset,
                                    static_cast<std::size_t>(max_riskset + 2));
    log_prior_conditions = log_geometric(1.0 - static_cast<double>(set.active_prior_p), 1, max_active,
                                         static_cast<std::size_t>(max_active + 2));
}

// Binary search works because missing_snps is filled in ascending SNP order. In a study with
// imputed codes the list is empty and the result is -1.
int Study::missing_index(int s) const {
    const auto it = std::lower_bound(missing_snps.begin(), missing_snps.end(), s);
    return it != missing_snps.end() && *it == s ? static_cast<int>(it - missing_snps.begin()) : -1;
}

namespace {
// lgamma itself writes the sign to the process-wide signgam, a data race
// between chains on threads; lgamma_r keeps it local.
double log_gamma(double x) {
    // The sign is dropped: for k in 0 .. P, log_choose() passes arguments of at least 1, where
    // gamma is positive.
    int sign = 0;
    return ::lgamma_r(x, &sign);
}
}  // namespace

// Logarithms avoid the overflow of large factorials. For P = 5 and k = 2 this is log(120 / (2 *
// 6)) = log 10.
double Study::log_choose(int k) const { return log_gamma(P + 1.0) - log_gamma(k + 1.0) - log_gamma(P - k + 1.0); }

// Within the range, one more slot adds log q, about -0.693 for q = 0.5. From max_riskset to one
// above it the result is -inf; higher counts lie outside the table.
double Study::log_slot_prior_ratio(int from, int to) const {
    if (from < min_riskset || to < min_riskset) return 0.0;
    return log_prior_slots[static_cast<std::size_t>(to)] - log_prior_slots[static_cast<std::size_t>(from)];
}

}  // namespace tovik::fast
