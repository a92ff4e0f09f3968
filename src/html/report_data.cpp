/*
 * Reads the tables of a prefix into one JobResults and puts codes and definitions into words.
 * read_results takes the log first, then passes each table it finds to its reader; the readers
 * share one Files object, which finds or creates the FileResults a row belongs to. The trace is
 * streamed row by row instead of being loaded. Once the last reader is done the files are taken
 * out in index order, and a final pass sets their model, sorts their rows and picks out their
 * answers.
 */
#include "html/report_data.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "html/report_tsv.hpp"
#include "results/study_info.hpp"
#include "html/svg_plot.hpp"
#include "util/console.hpp"

namespace tovik::report {

namespace {

// A cell that must be a whole number of at least `min` (file_index, run,
// chain, risk_sets); UserError "PATH:LINE: COLUMN must be ..." otherwise.
int whole(double v, int min, const std::string& path, long line, const char* column) {
    // Written as a negated range so that NaN, which fails both comparisons, is rejected too. The
    // bound of 1e9 keeps the cast to int in range, and the trunc test turns away values such as
    // 2.5.
    if (!(v >= min && v < 1e9) || v != std::trunc(v))
        throw UserError{path + ":" + std::to_string(line) + ": " + column + " must be a whole number from " +
                        std::to_string(min)};
    return static_cast<int>(v);
}

// The job's files by file_index while the tables are read.
class Files {
public:
    // The file of a row: by `file_index` when the table has it, else by the
    // `file` name, else the only file.
    FileResults& of(const Tsv& t, std::size_t row) {
        const int ci = t.column("file_index"), cn = t.column("file");
        const std::string name(t.text(row, cn));
        // An index column decides even where the name differs; the name goes along so that get can
        // fill it in for a file that has none yet.
        return get(ci >= 0 ? index(t.number(row, ci), t, row) : by_name(name), name);
    }
    // Finds the file or creates it on first use, and the first name that is not empty stays.
    // References remain valid while further files are added, because std::map does not move its
    // elements; read_trace relies on this when it keeps a pointer between rows.
    FileResults& get(int index, const std::string& name) {
        FileResults& f = files_[index];
        f.index = index;
        if (f.name.empty()) f.name = name;
        return f;
    }
    // Moves the files out in ascending index, the order of the map. The entries left behind are
    // moved from, so this comes after the last reader.
    std::vector<FileResults> take() {
        std::vector<FileResults> out;
        for (auto& [i, f] : files_) out.push_back(std::move(f));
        return out;
    }
    static int index(double v, const Tsv& t, std::size_t row) {
        return whole(v, 1, t.path, t.lines[row], "file_index");
    }

private:
    // Serves tables without a file_index column. A name not seen before gets one more than the
    // highest index so far: with files 1 and 3 it becomes 4, and with no files yet 1. Reading the
    // log first lets later tables find its files by name.
    int by_name(const std::string& name) {
        for (const auto& [i, f] : files_)
            if (f.name == name) return i;
        return files_.empty() ? 1 : files_.rbegin()->first + 1;
    }
    std::map<int, FileResults> files_;
};

std::string str(std::string_view s) { return std::string(s); }

// The section column decides where a row goes, and rows of other sections are passed over. Rows on
// a data file also need the file_index column, since a name alone is not looked up here.
void read_log(const Tsv& t, JobResults& job, Files& files) {
    const int section = t.column("section"), name = t.column("name"), value = t.column("value");
    const int line = t.column("line"), meaning = t.column("meaning"), index = t.column("file_index");
    const int from = t.column("from");
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::string_view s = t.text(r, section);
        const std::string n = str(t.text(r, name)), v = str(t.text(r, value));
        if (s == "run") {
            job.run.emplace_back(n, v);
        } else if (s == "setting") {
            job.settings.push_back({str(t.text(r, line)), n, v, str(t.text(r, meaning)), str(t.text(r, from))});
        } else if (s == "warning") {
            job.warnings.push_back(v);
        } else if (s == "result") {
            job.answers.push_back(v);
        } else if (s == "file" && index >= 0) {
            // Only the row called "name" carries the file's name; the others pass "", which leaves
            // the name as it is.
            FileResults& f = files.get(Files::index(t.number(r, index), t, r), n == "name" ? v : "");
            f.log[n] = v;
        }
    }
}

// Cells are stored under their header, so a new column of the summary needs no change here. A
// second row for the same file overwrites the first, column by column.
void read_summary(const Tsv& t, Files& files) {
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        FileResults& f = files.of(t, r);
        for (std::size_t c = 0; c < t.header.size(); ++c) f.summary[t.header[c]] = t.rows[r][c];
    }
}

// P(nm>0) of a run: the share of its counted samples with a risk set, from
// the row of 0 risk sets; else 1 - p, which is NA without a counted sample
// (p is NA then).
double share_any(double samples, double count0, double p0) {
    // With 200 samples of which 50 have no risk set this gives 0.75. Without usable counts a p of
    // 0.25 gives the same, and a NaN p stays NaN.
    if (samples > 0 && std::isfinite(count0)) return (samples - count0) / samples;
    return 1 - p0;
}

// Run 0, or a table without a run column, is kept as the whole distribution over the number of
// risk sets. From the other runs just the row of 0 risk sets is used, reduced to two shares of
// samples that have one.
void read_posterior(const Tsv& t, Files& files) {
    const int run = t.column("run"), k = t.column("risk_sets"), p = t.column("p"), pn = t.column("p_nonempty");
    const int samples = t.column("samples"), count = t.column("count"), countn = t.column("count_nonempty");
    if (k < 0) return;
    std::map<std::pair<int, int>, std::pair<double, double>> permuted;  // (file, run) -> (P, Q)
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        FileResults& f = files.of(t, r);
        const int j = run >= 0 ? whole(t.number(r, run), 0, t.path, t.lines[r], "run") : 0;
        const int i = whole(t.number(r, k), 0, t.path, t.lines[r], "risk_sets");
        if (j == 0) {
            f.posterior.push_back({i, t.number(r, p), t.number(r, pn)});
        } else if (i == 0) {
            const double n = t.number(r, samples);
            permuted[{f.index, j}] = {share_any(n, t.number(r, count), t.number(r, p)),
                                      share_any(n, t.number(r, countn), t.number(r, pn))};
        }
    }
    // Appending from the map puts the shares in order of run whatever the order of the rows, and
    // keeps permuted_p and permuted_q parallel: the same position in both is the same run.
    for (const auto& [key, pq] : permuted) {
        FileResults& f = files.get(key.first, "");
        f.permuted_p.push_back(pq.first);
        f.permuted_q.push_back(pq.second);
    }
}

// The most frequent mask code or direction of a parameter's conditions.
std::string inclusion_detail(const Tsv& t, std::size_t r) {
    // Staying at 0 means no mask has a positive share, and the threshold text below is tried
    // instead. The strict comparison keeps the lower code on a tie and passes over NaN.
    int best = 0;
    double share = 0;
    for (int code = 1; code <= 7; ++code) {
        const double v = t.number(r, t.column("mask_" + std::to_string(code)));
        if (v > share) best = code, share = v;
    }
    if (best > 0) {
        // By the alleles where the table has them: "A/G or G/G".
        const std::string a1 = str(t.text(r, t.column("a1"))), a2 = str(t.text(r, t.column("a2")));
        std::string words = mask_words(best);
        if (!a1.empty() && a1 != "NA" && !a2.empty() && a2 != "NA") {
            // A study of one SNP, made just to have genotypes() spell the mask with this row's
            // alleles.
            StudyInfo one;
            one.snps = 1;
            one.snp_sites = {{"", 0, a1, a2}};
            words.clear();
            // The list comes joined by '|', so "A/G|G/G" becomes "A/G or G/G".
            for (char c : one.genotypes(0, best)) words += c == '|' ? std::string(" or ") : std::string(1, c);
        }
        return words + " in " + svg::number(100 * share, 3) + "\u202f%";
    }
    const double ge = t.number(r, t.column("share_ge")), le = t.number(r, t.column("share_le"));
    // Negated comparisons catch NaN: a row with neither share gets no detail.
    if (!(ge >= 0) && !(le >= 0)) return "";
    // Shares of 0.3 for ge and 0.7 for le give "≤" and 70 %; equal shares give "≥".
    const bool up = !(le > ge);
    std::string s = std::string(up ? "\u2265 " : "\u2264 ") +
                    svg::number(t.number(r, t.column("threshold_median")), 4) + " in " +
                    svg::number(100 * (up ? ge : le), 3) + "\u202f%";
    const double lo = t.number(r, t.column("threshold_q025")), hi = t.number(r, t.column("threshold_q975"));
    if (std::isfinite(lo) && std::isfinite(hi))
        s += " (threshold 95\u202f% interval " + svg::number(lo, 3) + " to " + svg::number(hi, 3) + ")";
    return s;
}

// Without the parameter or inclusion column the table adds nothing; the remaining columns are
// optional.
void read_inclusion(const Tsv& t, Files& files) {
    const int name = t.column("parameter"), kind = t.column("kind"), inc = t.column("inclusion");
    const int occ = t.column("occurrences"), chr = t.column("chr"), pos = t.column("pos");
    const int p = t.column("p_value_global_null"), bf = t.column("bayes_factor");
    const int bound = t.column("bayes_factor_bound"), fwer = t.column("p_value_maxt_weak_fwer");
    if (name < 0 || inc < 0) return;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        // "NA" in the chromosome or the bound is stored as an empty string, so later code has one
        // form of absence to test.
        const std::string place = str(t.text(r, chr)), b = str(t.text(r, bound));
        FileResults& f = files.of(t, r);
        f.inclusion.push_back({str(t.text(r, name)), str(t.text(r, kind)), t.number(r, inc), t.number(r, occ),
                               inclusion_detail(t, r), place == "NA" ? "" : place, t.number(r, pos), t.number(r, p),
                               t.number(r, bf), b == "NA" ? "" : b, t.number(r, fwer)});
        // Becomes true for the file once one of its rows has a value; NaN fails the comparison and
        // leaves the flag alone.
        f.has_fwer = f.has_fwer || fwer >= 0;
    }
}

void read_pairs(const Tsv& t, Files& files) {
    const int a = t.column("parameter_1"), b = t.column("parameter_2"), p = t.column("probability");
    // A table that lacks one of these columns adds no pairs, but read_results still lists it among
    // the tables read.
    if (a < 0 || b < 0 || p < 0) return;
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        files.of(t, r).pairs.push_back({str(t.text(r, a)), str(t.text(r, b)), t.number(r, p)});
}

// "odds ratio 2.6 (2 to 3.4); case fraction 0.65 vs 0.42" or "difference
// 0.52 (0.37 to 0.7), 0.51 SD"; "" without those columns.
std::string effect_words(const Tsv& t, std::size_t r) {
    const auto num = [&](const char* c) { return t.number(r, t.column(c)); };
    const auto interval = [&](const char* c, const std::string& lo, const std::string& hi) {
        return svg::number(num(c), 3) + " (" + svg::number(num(lo.c_str()), 3) + " to " +
               svg::number(num(hi.c_str()), 3) + ")";
    };
    // Must come before the general odds ratio case: an odds ratio without a case fraction is the
    // adjusted one, and the text below would print fractions that are not there.
    if (std::isfinite(num("odds_ratio")) && !std::isfinite(num("case_fraction")))
        return "odds ratio " + interval("odds_ratio", "odds_ratio_q025", "odds_ratio_q975") +
               ", adjusted for the covariates";
    if (std::isfinite(num("odds_ratio")))
        return "odds ratio " + interval("odds_ratio", "odds_ratio_q025", "odds_ratio_q975") + "; case fraction " +
               svg::number(num("case_fraction"), 2) + " vs " + svg::number(num("case_fraction_baseline"), 2) +
               " (baseline)";
    // Reached only when the row has no finite odds ratio.
    if (std::isfinite(num("difference")))
        return "difference " + interval("difference", "difference_q025", "difference_q975") + ", " +
               svg::number(num("difference_sd"), 2) + " residual SD";
    return "";
}

void read_risksets(const Tsv& t, Files& files) {
    const int def = t.column("definition"), med = t.column("median_definition");
    if (def < 0) return;
    const auto num = [&](std::size_t r, const char* c) { return t.number(r, t.column(c)); };
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        // A row without a rank takes its place in the whole table, counted from 1 and across
        // files: r = 4 becomes rank 5. A rank that is present must be a whole number from 1, or
        // whole() throws.
        const double rank = num(r, "rank");
        files.of(t, r).risksets.push_back(
            {std::isnan(rank) ? static_cast<int>(r) + 1 : whole(rank, 1, t.path, t.lines[r], "rank"),
             str(t.text(r, def)), str(t.text(r, med)), num(r, "frequency"), num(r, "mean_size"), num(r, "mean"),
             num(r, "mean_q025"), num(r, "mean_q975"), t.column("definition_codes") >= 0, effect_words(t, r)});
    }
}

// Here signal and rank are both required to be whole numbers from 1, so an NA rank ends the
// reading with a UserError, unlike in read_risksets. The rows keep the order of the table, which
// credible_section needs to group them by signal.
void read_credible(const Tsv& t, Files& files) {
    const int signal = t.column("signal"), param = t.column("parameter");
    if (signal < 0 || param < 0) return;
    const auto num = [&](std::size_t r, const char* c) { return t.number(r, t.column(c)); };
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        files.of(t, r).credible.push_back({whole(t.number(r, signal), 1, t.path, t.lines[r], "signal"),
                                           whole(num(r, "rank"), 1, t.path, t.lines[r], "rank"), str(t.text(r, param)),
                                           str(t.text(r, t.column("chr"))), num(r, "signal_share"), num(r, "pos"),
                                           num(r, "share"), num(r, "cumulative_share"), num(r, "r2_with_lead"),
                                           num(r, "purity"), num(r, "in_95") == 1});
}

void read_diagnostics(const Tsv& t, Files& files) {
    const int q = t.column("quantity");
    if (q < 0) return;
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        files.of(t, r).diagnostics.push_back({str(t.text(r, q)), t.number(r, t.column("rhat")),
                                              t.number(r, t.column("ess_bulk")), t.number(r, t.column("ess_tail")),
                                              t.number(r, t.column("mcse"))});
}

// Holds the sum and the number of finite values, from which a mean can be formed. The entry is
// made before the test, so a column with nothing but NA still appears, with a count of 0.
void add_accept(std::map<std::string, std::pair<double, long>>& sums, const std::string& name, double v) {
    auto& s = sums[name];
    if (std::isfinite(v)) s.first += v, ++s.second;
}

// Streams the trace through the thinners: the table may be far too large to
// hold.
// Returns whether there is a trace.
bool read_trace(const std::string& path, Files& files) {
    TsvReader in(path);
    if (!in.exists()) return false;
    const int fi = in.column("file_index"), chain = in.column("chain"), sweep = in.column("sweep");
    const int counted = in.column("counted");
    // The table exists, so it counts as read, but without sweeps there is no x value to place its
    // rows at.
    if (sweep < 0) return true;
    // The positions have a fixed meaning that the add calls below and ChainTrace::points share: 0
    // is the log likelihood, 1 the risk sets, 2 the sd. Reordering kTraced would mix the curves.
    int traced[kTracedCount];
    for (int q = 0; q < kTracedCount; ++q) traced[q] = in.column(kTraced[q]);
    // The acceptance columns are found by their prefix, so a new kind of move in the trace is
    // picked up without a change here.
    std::vector<std::pair<int, std::string>> accept;
    for (std::size_t c = 0; c < in.header().size(); ++c)
        if (in.header()[c].rfind("accept_", 0) == 0) accept.emplace_back(static_cast<int>(c), in.header()[c]);
    // The current file and chain are kept between rows and looked up again only when an index
    // changes. The chain pointer leads into the vector f->chains, which may move its elements when
    // it grows, so it is set anew after an append.
    FileResults* f = nullptr;
    ChainTrace* ct = nullptr;
    // No row can have these values, as whole() asks for at least 1 for a file and 0 for a chain;
    // the first row therefore sets both pointers.
    int f_index = -1, c_index = -1;
    while (in.next()) {
        const int fv = fi >= 0 ? whole(in.number(fi), 1, path, in.line(), "file_index") : 1;
        const int cv = chain >= 0 ? whole(in.number(chain), 0, path, in.line(), "chain") : 0;
        if (fv != f_index) {
            f_index = fv;
            f = &files.get(f_index, "");
            // Forces a new chain lookup. Without it, chain 0 of file 2 following chain 0 of file 1
            // would go on adding to file 1.
            c_index = -1;
            if (f->accept_columns.empty())
                for (const auto& a : accept) f->accept_columns.push_back(a.second);
        }
        if (cv != c_index) {
            c_index = cv;
            // Searches the chains met so far, so rows of different chains may be interleaved.
            auto it =
                std::find_if(f->chains.begin(), f->chains.end(), [&](const ChainTrace& c) { return c.chain == cv; });
            if (it == f->chains.end()) {
                f->chains.emplace_back();
                f->chains.back().chain = cv;
                it = f->chains.end() - 1;
            }
            ct = &*it;
        }
        const double x = in.number(sweep);
        // A trace without the counted column has its rows all taken as counted.
        const bool is_counted = counted < 0 || in.number(counted) == 1;
        ++ct->rows;
        // A negative value means not set yet. Smallest and largest are tracked rather than first
        // and last row, so chains that follow one another, each starting again at a low sweep,
        // give the right range.
        if (f->first_sweep < 0 || x < f->first_sweep) f->first_sweep = x;
        f->last_sweep = std::max(f->last_sweep, x);
        if (is_counted) {
            ++ct->counted;
            if (f->first_counted < 0 || x < f->first_counted) f->first_counted = x;
        } else {
            f->last_uncounted = std::max(f->last_uncounted, x);
        }
        if (traced[0] >= 0) ct->log_likelihood.add(x, in.number(traced[0]));
        if (traced[1] >= 0) ct->risk_sets.add(x, in.number(traced[1]));
        if (traced[2] >= 0) ct->sd.add(x, in.number(traced[2]));
        for (const auto& [col, name] : accept) {
            const double v = in.number(col);
            // Two tallies per column: over the whole chain, and over its counted sweeps alone.
            add_accept(ct->accept_all, name, v);
            if (is_counted) add_accept(ct->accept_counted, name, v);
        }
    }
    return true;
}

// The model by the log: a 0/1 trait (setting binary_trait 1) is Bernoulli,
// or logistic where the run's model says so.
TraitModel trait_model_of(const JobResults& job) {
    // Checked before the settings, so a logistic run is not taken for Bernoulli when binary_trait
    // is set as well.
    for (const auto& [name, value] : job.run)
        if (name == "model" && value == "logistic") return TraitModel::logistic;
    // A value that does not parse counts as 0 and leaves the trait normal.
    for (const Setting& s : job.settings)
        if (s.name == "binary_trait" && parse_number(s.value).value_or(0) != 0) return TraitModel::bernoulli;
    return TraitModel::normal;
}

}  // namespace

// The index follows the order of kTraced; a value other than 0 or 1 gives the sd.
std::vector<svg::Point> ChainTrace::points(int q) const {
    return q == 0 ? log_likelihood.points() : q == 1 ? risk_sets.points() : sd.points();
}

// The codes are a plain list, not bits: 5 is genotype 1 or 2, and 7 is 1 or 3 rather than all
// three. An unknown code keeps its number in the text.
std::string mask_words(int code) {
    switch (code) {
        case 1: return "genotype 1";
        case 2: return "genotype 2";
        case 3: return "genotype 3";
        case 4: return "any genotype";
        case 5: return "genotype 1 or 2";
        case 6: return "genotype 2 or 3";
        case 7: return "genotype 1 or 3";
        default: return "mask " + std::to_string(code);
    }
}

// Splits the definition at " & " and words one condition at a time: "rs1=2 & age>=50" becomes "rs1
// genotype 2 and age ≥ 50". The order of the branches matters, since the later ones also match
// what the earlier ones handle.
std::string definition_words(const std::string& definition) {
    std::string out;
    std::size_t start = 0;
    while (start <= definition.size()) {
        std::size_t end = definition.find(" & ", start);
        if (end == std::string::npos) end = definition.size();
        const std::string c = definition.substr(start, end - start);
        if (!out.empty()) out += " and ";
        // The last '=' is the one that separates, so a name may itself contain '='.
        const std::size_t eq = c.rfind('=');
        if (eq != std::string::npos && eq > 0 && (c[eq - 1] == '>' || c[eq - 1] == '<')) {
            const std::string name = c.substr(0, eq - 1), t = c.substr(eq + 1);
            // With an empty or NA threshold the direction is still told: "age>=NA" reads "age at
            // or above a threshold".
            const bool known = !t.empty() && t != "NA";
            out += name + (c[eq - 1] == '>' ? (known ? " \u2265 " + t : " at or above a threshold")
                                            : (known ? " \u2264 " + t : " at or below a threshold"));
        } else if (eq != std::string::npos && eq + 2 == c.size() && c[eq + 1] >= '1' && c[eq + 1] <= '7') {
            // A single digit is a mask code, not a genotype: "rs1=5" reads "rs1 genotype 1 or 2".
            // The branch below would have made it "genotype 5".
            out += c.substr(0, eq) + " " + mask_words(c[eq + 1] - '0');
        } else if (eq != std::string::npos && eq > 0) {
            // Genotypes by allele or code, joined by |: "A/G or G/G", "genotype 2 or 3".
            std::string list = c.substr(eq + 1), words;
            // A slash marks genotypes written by allele, which need no extra word: "rs1=A/G|G/G"
            // gives "rs1 A/G or G/G", while "rs1=2|3" gives "rs1 genotype 2 or 3".
            const bool codes = list.find('/') == std::string::npos;
            for (std::size_t from = 0; from <= list.size();) {
                std::size_t bar = list.find('|', from);
                if (bar == std::string::npos) bar = list.size();
                if (!words.empty()) words += " or ";
                words += list.substr(from, bar - from);
                from = bar + 1;
            }
            out += c.substr(0, eq) + (codes ? " genotype " : " ") + words;
        } else {
            out += c;
        }
        // 3 is the length of " & ". After the last condition this passes the end of the string and
        // stops the loop.
        start = end + 3;
    }
    return out;
}

JobResults read_results(const std::string& prefix, const TableSource& source) {
    JobResults job;
    job.prefix = prefix;
    Files files;
    // A source can send a table's name to another path for opening, while job.read and the
    // messages made here keep the names built from the prefix.
    const auto where = [&](const char* suffix) { return source ? source(prefix + suffix) : prefix + suffix; };
    const auto table = [&](const char* suffix, void (*reader)(const Tsv&, Files&)) {
        if (auto t = read_tsv(where(suffix))) {
            job.read.push_back(prefix + suffix);
            reader(*t, files);
        }
    };
    // Apart from the others because it also fills the job itself, and ahead of them so that its
    // file names are known to tables that identify files by name.
    if (auto t = read_tsv(where(".log"))) {
        job.read.push_back(prefix + ".log");
        read_log(*t, job, files);
    }
    table(".summary.tsv", read_summary);
    table(".posterior.tsv", read_posterior);
    table(".inclusion.tsv", read_inclusion);
    table(".pairs.tsv", read_pairs);
    table(".risksets.tsv", read_risksets);
    table(".diagnostics.tsv", read_diagnostics);
    table(".credible.tsv", read_credible);
    if (read_trace(where(".trace.tsv"), files)) job.read.push_back(prefix + ".trace.tsv");
    if (job.read.empty())
        throw UserError{prefix + ": no results tables (" + prefix + ".summary.tsv and the others of --out) to report"};
    // Only after the last reader, since take() empties the shared object.
    job.files = files.take();
    const TraitModel model = trait_model_of(job);
    for (FileResults& f : job.files) {
        f.model = model;
        // The stable sort leaves parameters of equal inclusion in the table's order. NaN is mapped
        // to -1 because comparing it directly would break the ordering that the sort requires.
        std::stable_sort(f.inclusion.begin(), f.inclusion.end(), [](const Inclusion& a, const Inclusion& b) {
            // NA (no counted sample) last.
            const double x = std::isnan(a.inclusion) ? -1 : a.inclusion;
            const double y = std::isnan(b.inclusion) ? -1 : b.inclusion;
            return x > y;
        });
        // Chains were appended in the order the trace first showed them.
        std::sort(f.chains.begin(), f.chains.end(),
                  [](const ChainTrace& a, const ChainTrace& b) { return a.chain < b.chain; });
        if (f.name.empty() && f.log.count("name")) f.name = f.log["name"];
        // Answers are matched to files by their opening words: for a file named a, "tovik: a:
        // text" leaves "text". If several match, the last one is kept.
        const std::string said = "tovik: " + f.name + ": ";
        for (const std::string& a : job.answers)
            if (a.rfind(said, 0) == 0) f.answer = a.substr(said.size());
    }
    return job;
}

}  // namespace tovik::report
