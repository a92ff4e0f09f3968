// The record's columns from the data file (io/data_file) or study inputs;
// factor and trait ranges; the trait mean.
#include <string>
#include <utility>
#include <vector>

#include "io/data_file.hpp"
#include "model/matrix.hpp"

namespace tovik {

// Fills the empty columns that make has just allocated, since values are appended. Column 0 is the
// trait; SNPs, factors and covariates follow in that order. A wrong column count or column length
// throws UserError.
void Matrix::take_input_columns() {
    const auto& in = set.prepared->columns;
    // Packed genotypes: the SNP columns stay empty.
    const bool light = set.prepared->genotypes_packed();
    // With 100 SNPs, 2 factors and 1 covariate the record has 104 columns, but a packed input must
    // bring only 4.
    const int given = light ? nr_columns - nr_snp : nr_columns;
    if (static_cast<int>(in.size()) != given)
        throw UserError{set.the_filename + ": the input has " + std::to_string(in.size()) + " columns, " +
                        std::to_string(given) + " are needed"};
    for (std::size_t k = 0; k < in.size(); ++k) {
        // A packed input has no SNP columns, so whatever follows the trait moves up by nr_snp:
        // with 100 SNPs, input column 1 lands in record column 101.
        const std::size_t c = light && k > 0 ? k + static_cast<std::size_t>(nr_snp) : k;
        if (static_cast<int>(in[k].size()) != nr_individuals)
            throw UserError{set.the_filename + ": the input has " + std::to_string(in[k].size()) +
                            " individuals, the settings give " + std::to_string(nr_individuals)};
        cols_[c].reserve(in[k].size());
        for (float v : in[k]) cols_[c].push_back(v);
    }
    // Packed records skip this because their SNP columns have no cells to read.
    if (!light) fill_genotype_codes();
}

// Counts elements, not reserved capacity. A column shared with a copy of the record is counted in
// full by both.
std::size_t Matrix::data_bytes() const {
    std::size_t b = 0;
    for (const auto& c : cols_) b += c.size() * sizeof(float);
    for (const auto& g : geno_) b += g.size();
    return b;
}

// True also for a record without SNPs, which lacks nothing even when its input is marked packed.
bool Matrix::holds_genotypes() const { return !(set.prepared && set.prepared->genotypes_packed()) || nr_snp == 0; }

void Matrix::fill_genotype_codes() {
    for (int s = 0; s < nr_snp; ++s) {
        auto& codes = geno_[static_cast<std::size_t>(s)];
        codes.resize(static_cast<std::size_t>(nr_individuals));
        // Writing each value back onto itself lets set_data derive the code, so the coding rule
        // stays in one place.
        for (int i = 0; i < nr_individuals; ++i) set_data(i, 1 + s, data(i, 1 + s));
    }
}

void Matrix::read_data_file() {
    if (set.prepared) {
        take_input_columns();
        return;
    }
    std::vector<std::vector<float>> columns =
        io::read_data_file(set.the_filename, {nr_individuals, nr_columns, nr_snp}, con);
    for (std::size_t c = 0; c < columns.size(); ++c) cols_[c].assign(std::move(columns[c]));
    fill_genotype_codes();
}

// Runs after the columns are read. Factor e sits behind the trait and the SNPs: with 3 SNPs,
// factor 0 is column 4.
void Matrix::generate_max_min() {
    for (int e = 0; e < nr_env; ++e) {
        float lo = 3.4e37f, hi = 0.0f;
        for (int i = 0; i < nr_individuals; ++i) {
            float x = data(i, nr_traits + nr_snp + e);
            if (lo > x) lo = x;
            if (x > hi) hi = x;
        }
        env_max[static_cast<std::size_t>(e)] = hi;
        env_min[static_cast<std::size_t>(e)] = lo;
    }

    trait_priors_from(range_basis_column(), true);
}

std::vector<float> Matrix::trait_values() const {
    std::vector<float> y(static_cast<std::size_t>(nr_individuals));
    // Reads the data column, not the member `trait`: make calls this through generate_max_min
    // while `trait` is still all zeros, before generate_parameters fills it.
    for (int i = 0; i < nr_individuals; ++i) y[static_cast<std::size_t>(i)] = data(i, trait_column);
    return y;
}

std::vector<std::vector<float>> Matrix::covariate_columns() const {
    std::vector<std::vector<float>> x(static_cast<std::size_t>(nr_adjust),
                                      std::vector<float>(static_cast<std::size_t>(nr_individuals)));
    // The same offset as in adjustment_term, so the fit and the likelihood see the same
    // covariates.
    const int first = nr_traits + nr_snp + nr_env;
    for (int a = 0; a < nr_adjust; ++a)
        for (int i = 0; i < nr_individuals; ++i)
            x[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] = data(i, first + a);
    return x;
}

std::vector<std::string> Matrix::covariate_names() const {
    return set.prepared ? set.prepared->covariate_names : std::vector<std::string>{};
}

std::vector<float> Matrix::range_basis_column() const { return range_basis_of(trait_values()); }

std::vector<float> Matrix::range_basis_of(std::vector<float> y) const {
    // A binary trait keeps its own values even with covariates, as the Bernoulli likelihood has no
    // adjustment term.
    if (set.range_basis != RangeBasis::Adjusted || nr_adjust == 0 || binary_trait != 0) return y;
    return adjusted_range_basis(std::move(y), covariate_columns(), covariate_names(), set.the_filename);
}

TraitRange Matrix::trait_range() const {
    return {range_low, range_high, range_coverage, set.kappa_multi, set.the_optionfile, set.the_filename};
}

TraitPriors Matrix::trait_priors_of(std::vector<float> y) const {
    return trait_priors(range_basis_of(std::move(y)), trait_range());
}

// Takes `basis` as final and does not apply range_basis_of, so the caller must do that first. The
// members are set whether or not anything is printed; average_mean later becomes the start mean of
// slot 0.
void Matrix::trait_priors_from(const std::vector<float>& basis, bool print) {
    const TraitPriors p = trait_priors(basis, trait_range());
    trait_min = p.trait_min;
    trait_max = p.trait_max;
    midrange = p.midrange;
    kappa = p.kappa;
    average_mean = p.average_mean;
    if (!(print && set.print != 0)) return;
    con.out << "# range of trait " << trait_min << " - " << trait_max << '\n';
    con.out << "# midrange " << midrange << '\n';
    // Prints the reciprocal: a kappa of 0.25 shows as 4.
    con.out << "# kappa " << static_cast<double>(1.0L / kappa) << '\n';
}

}  // namespace tovik
