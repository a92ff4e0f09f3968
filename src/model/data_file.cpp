// Reading the data file; factor and trait ranges; the trait mean.
#include <algorithm>
#include <exception>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "model/matrix.hpp"
#include "util/text.hpp"

namespace tovik {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// First offending cell of a kind and how many others there were.
struct CellNote {
    long line = 0, column = 0, others = 0;
    std::string piece;
    float value = 0.0f;
    bool seen() const { return line != 0; }
    void add(long l, long c, std::string_view p, float v) {
        if (seen()) { ++others; return; }
        line = l; column = c; piece = std::string(p); value = v;
    }
};

}  // namespace

void Matrix::take_input_columns() {
    const auto& in = set.prepared->columns;
    // Packed genotypes: the SNP columns stay empty.
    const bool light = set.prepared->genotypes_packed();
    const int given = light ? nr_columns - nr_snp : nr_columns;
    if (static_cast<int>(in.size()) != given)
        throw UserError{set.the_filename + ": the input has " + std::to_string(in.size()) + " columns, " +
                        std::to_string(given) + " are needed"};
    for (std::size_t k = 0; k < in.size(); ++k) {
        const std::size_t c = light && k > 0 ? k + static_cast<std::size_t>(nr_snp) : k;
        if (static_cast<int>(in[k].size()) != nr_individuals)
            throw UserError{set.the_filename + ": the input has " + std::to_string(in[k].size()) +
                            " individuals, the settings give " + std::to_string(nr_individuals)};
        cols_[c].reserve(in[k].size());
        for (float v : in[k]) cols_[c].push_back(v);
    }
    if (!light) fill_genotype_codes();
}

std::size_t Matrix::data_bytes() const {
    std::size_t b = 0;
    for (const auto& c : cols_) b += c.size() * sizeof(float);
    for (const auto& g : geno_) b += g.size();
    return b;
}

bool Matrix::holds_genotypes() const {
    return !(set.prepared && set.prepared->genotypes_packed()) || nr_snp == 0;
}

void Matrix::fill_genotype_codes() {
    for (int s = 0; s < nr_snp; ++s) {
        auto& codes = geno_[static_cast<std::size_t>(s)];
        codes.resize(static_cast<std::size_t>(nr_individuals));
        for (int i = 0; i < nr_individuals; ++i) set_data(i, 1 + s, data(i, 1 + s));
    }
}

void Matrix::read_data_file() {
    if (set.prepared) {
        take_input_columns();
        return;
    }
    const std::string& name = set.the_filename;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(name.c_str(), "r"));
    if (!f) {
        const int reason = errno;
        con.err << "tovik: " << name << ": cannot open the data file: " << std::strerror(reason) << '\n';
        con.fatal(kRecordSource, 169, "file is not open");
    }

    // Room for every line the options promise; pages are only touched as the
    // lines come, so a short file does not cost the promised size. Should
    // the address space refuse it, the columns grow as they are read.
    for (auto& col : cols_) {
        try {
            col.reserve(static_cast<std::size_t>(nr_individuals));
        } catch (const std::exception&) {
            col.reserve(std::min<std::size_t>(static_cast<std::size_t>(nr_individuals), 1u << 16));
        }
    }

    std::string line;
    std::vector<std::string_view> pieces;
    CellNote not_number, odd_genotype;
    long long r = 0;
    // The short line that ended the data, when it was not blank.
    long end_line = 0;
    std::size_t end_count = 0;
    bool end_tab = false;
    while (read_line(f.get(), line)) {
        split_blanks(line, pieces);
        if (static_cast<int>(pieces.size()) < nr_columns) {
            if (line.find_first_not_of(' ') != std::string::npos) {
                end_line = r + 1;
                end_count = pieces.size();
                end_tab = line.find('\t') != std::string::npos;
            }
            break;
        }
        if (static_cast<int>(pieces.size()) > nr_columns) {
            con.out << "line " << r + 1 << " in the input file" << '\n';
            con.fatal(kRecordSource, 185,
                      "The specified number of parameters does not match the number of colloms in "
                      "the input file");
        }
        if (r < nr_individuals) {
            for (int c = 0; c < nr_columns; ++c) {
                bool complete = false;
                float v = atof_piece(pieces[static_cast<std::size_t>(c)], &complete);
                const long column = static_cast<long>(pieces[static_cast<std::size_t>(c)].data() - line.data()) + 1;
                if (!std::isfinite(v)) {
                    std::ostringstream msg;
                    msg << name << ":" << r + 1 << ":" << column << ": the value '"
                        << pieces[static_cast<std::size_t>(c)] << "' is not a finite number";
                    throw UserError{msg.str()};
                }
                if (!complete) not_number.add(r + 1, column, pieces[static_cast<std::size_t>(c)], v);
                if (c >= 1 && c <= nr_snp && v != 0.0f && v != 1.0f && v != 2.0f && v != 3.0f)
                    odd_genotype.add(r + 1, column, pieces[static_cast<std::size_t>(c)], v);
                cols_[static_cast<std::size_t>(c)].push_back(v);
            }
        }
        ++r;
    }
    if (std::ferror(f.get())) {
        std::ostringstream msg;
        msg << name << ":" << r + 1 << ": cannot read the data file: " << std::strerror(errno);
        throw UserError{msg.str()};
    }
    f.reset();

    auto warn = [&](const CellNote& note, const char* what) {
        if (!note.seen()) return;
        con.err << "tovik: warning: " << name << ":" << note.line << ":" << note.column << ": '" << note.piece
                << "' " << what;
        if (&note == &not_number) con.err << note.value;
        if (note.others > 0) con.err << " (and " << note.others << " more such cells)";
        con.err << '\n';
    };
    warn(not_number, "is not a number and is read as ");
    warn(odd_genotype, "is not a genotype code 0-3 and is used as written");

    if (r != nr_individuals) {
        // Say where and why the data ended before the count check fails.
        if (end_line != 0 && r < nr_individuals)
            con.err << "tovik: " << name << ":" << end_line << ":1: the data end at this line: it holds " << end_count
                    << " number" << (end_count == 1 ? "" : "s") << ", " << nr_columns << " are needed"
                    << (end_tab ? " (a tab does not separate numbers)" : "") << '\n';
        else
            con.err << "tovik: " << name << ": " << r << " complete lines, the options (line 1) give "
                    << nr_individuals << " individuals" << '\n';
        con.out << "specified number=" << nr_individuals << " read numbers=" << r << '\n';
        con.fatal(kRecordSource, 199,
                  "the number of individuals does not match the number of lines in the file");
    }
    fill_genotype_codes();
}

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
    for (int i = 0; i < nr_individuals; ++i) y[static_cast<std::size_t>(i)] = data(i, trait_column);
    return y;
}

std::vector<std::vector<float>> Matrix::covariate_columns() const {
    std::vector<std::vector<float>> x(static_cast<std::size_t>(nr_adjust),
                                      std::vector<float>(static_cast<std::size_t>(nr_individuals)));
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
    if (set.range_basis != RangeBasis::Adjusted || nr_adjust == 0 || binary_trait != 0) return y;
    return adjusted_range_basis(std::move(y), covariate_columns(), covariate_names(), set.the_filename);
}

TraitRange Matrix::trait_range() const {
    return {range_low, range_high, range_coverage, set.kappa_multi, set.the_optionfile, set.the_filename};
}

TraitPriors Matrix::trait_priors_of(std::vector<float> y) const {
    return trait_priors(range_basis_of(std::move(y)), trait_range());
}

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
    con.out << "# kappa " << static_cast<double>(1.0L / kappa) << '\n';
}

}  // namespace tovik
