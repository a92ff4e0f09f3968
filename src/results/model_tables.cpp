/*
 * Turns the merged tally of one data file into the tab-separated rows of the inclusion, pairs and
 * risk-set tables, and into the short answer about its leading risk set. Each table is an array of
 * columns, a name with a function that writes the field, and the header and the rows both walk
 * that array, so they agree in order. A row struct gathers what those functions read, mostly by
 * reference, just before its line is written. Inclusion rows come in two steps: the tally's part
 * is formatted first, and the columns of the permutation runs and the prior side are appended
 * later. The ranking by top_definitions serves both the risk-set table and the answer.
 */
#include "results/model_tables.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "results/answer_line.hpp"
#include "results/tsv.hpp"
#include "stats/bayes_factor.hpp"
#include "stats/permutation_p.hpp"

namespace tovik {

namespace {

// Stands for a value that does not exist: number() writes it as NA, so a column need not test for
// it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A share of nothing is NaN rather than a division by zero; the cast keeps 1 of 4 at 0.25 instead
// of the 0 of integer division.
double share(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : kNaN;
}

// Parameters are numbered with the SNPs first and the factors after them: with 4 SNPs, q = 3 is
// the last SNP and q = 4 the first factor.
const char* kind_of(int q, int nr_snp) { return q < nr_snp ? "snp" : "factor"; }

// A median with its 95 % interval: 50 %, 2.5 % and 97.5 % (R's type 7).
using Quantiles = std::array<double, 3>;
// The start value of each optional group of quantiles; a group that is not filled in for a row
// leaves its columns NA.
constexpr Quantiles kNoQuantiles{kNaN, kNaN, kNaN};

// The order is median, lower end, upper end, and the columns read it by position: [0], [1], [2].
Quantiles median_and_interval(const ValueStore& v) {
    const std::vector<double> q = v.quantiles({0.5, 0.025, 0.975});
    return {q[0], q[1], q[2]};
}

// to_chars ignores the locale, so the decimal sign is a point everywhere. The longest finite
// result, such as -1.23457e-308, has 13 characters, well within the buffer; 0.123456789 gives
// 0.123457.
std::string six_digits(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// What the inclusion table's first columns read of parameter q.
struct ParameterRow {
    int file_index;
    // The row refers to the caller's objects and owns none of them, so it may live no longer than
    // the tally and the study.
    const StudyInfo& study;
    const ModelTally& tally;
    int q;
    const ParameterTally& p;
    bool snp;                 // else a factor
    const io::SnpSite* site;  // a SNP's place and alleles; null: none known (or a factor)
    bool seen;                // in a non-empty risk set at least once
    Quantiles thresholds;     // a seen factor's: NaN otherwise
};
using PR = ParameterRow;

// A seen SNP's share of its occurrences with mask code C.
template <int C>
void mask_share(TsvLine& l, const PR& r) {
    // The denominator is occurrences, not samples, as one sample can hold the SNP in several risk
    // sets. The tally files a value outside 1 to 7 under code 0, which has no column, so the seven
    // shares can add up to less than 1.
    if (r.snp && r.seen) l.number(share(r.p.masks[C], r.p.occurrences));
    else l.na();
}
// A seen factor's share of its occurrences with a threshold direction.
void factor_share(TsvLine& l, const PR& r, std::int64_t part) {
    // The tally counts each occurrence of a factor as either ge or le, so the two shares of a seen
    // factor add up to 1.
    if (!r.snp && r.seen) l.number(share(part, r.p.occurrences));
    else l.na();
}

// The index counts from 1 within the kind: with 4 SNPs, q = 5 is factor 5 - 4 + 1 = 2. Inclusion
// divides by all counted samples, also those without any risk set, while the mask and direction
// shares divide by the parameter's own occurrences; the two are not on the same scale.
constexpr TsvColumn<PR> kParameterColumns[] = {
    {"file_index", [](TsvLine& l, const PR& r) { l.integer(r.file_index); }},
    {"file", [](TsvLine& l, const PR& r) { l.text(r.study.name); }},
    {"parameter", [](TsvLine& l, const PR& r) { l.text(r.study.parameter_name(r.q)); }},
    {"kind", [](TsvLine& l, const PR& r) { l.text(kind_of(r.q, r.tally.nr_snp())); }},
    {"index", [](TsvLine& l, const PR& r) { l.integer(r.snp ? r.q + 1 : r.q - r.tally.nr_snp() + 1); }},
    {"chr", [](TsvLine& l, const PR& r) { r.site ? l.text(r.site->chr) : l.na(); }},
    {"pos", [](TsvLine& l, const PR& r) { (r.site && r.site->pos >= 0) ? l.integer(r.site->pos) : l.na(); }},
    {"a1", [](TsvLine& l, const PR& r) { r.site ? l.text(r.site->a1) : l.na(); }},
    {"a2", [](TsvLine& l, const PR& r) { r.site ? l.text(r.site->a2) : l.na(); }},
    {"inclusion", [](TsvLine& l, const PR& r) { l.number(share(r.p.samples, r.tally.samples())); }},
    {"occurrences", [](TsvLine& l, const PR& r) { l.integer(r.p.occurrences); }},
    {"mask_1", mask_share<1>},
    {"mask_2", mask_share<2>},
    {"mask_3", mask_share<3>},
    {"mask_4", mask_share<4>},
    {"mask_5", mask_share<5>},
    {"mask_6", mask_share<6>},
    {"mask_7", mask_share<7>},
    {"share_ge", [](TsvLine& l, const PR& r) { factor_share(l, r, r.p.ge); }},
    {"share_le", [](TsvLine& l, const PR& r) { factor_share(l, r, r.p.le); }},
    {"threshold_median", [](TsvLine& l, const PR& r) { l.number(r.thresholds[0]); }},
    {"threshold_q025", [](TsvLine& l, const PR& r) { l.number(r.thresholds[1]); }},
    {"threshold_q975", [](TsvLine& l, const PR& r) { l.number(r.thresholds[2]); }},
    {"threshold_values",
     [](TsvLine& l, const PR& r) {
         // The number of values the store holds, not the occurrences: the store is built with a
         // cap, and a reader needs to know how many values the three quantiles rest on.
         if (!r.snp && r.seen) l.integer(static_cast<std::int64_t>(r.p.thresholds.kept()));
         else l.na();
     }},
};

// What the inclusion table's columns of the permutation runs and the prior
// side read of parameter q.
struct RunsRow {
    // A reference into the InclusionColumns of the caller, which must outlive the row.
    const ParameterPValues& p;
    std::size_t q;
    const InclusionSide* prior;  // null: no prior side with a counted sample
    // Stays 0 without a prior side; its column looks at prior first and then writes NA, so that 0
    // is not taken for a count.
    std::int64_t prior_in;       // the prior side's samples that include q
    BayesFactor bf;              // NaN without a prior side
    // False when the p-value vectors do not reach q, as when they are empty. The test looks at p.p
    // alone but also guards minp and maxt, so those two must be at least as long as p.p.
    bool has_p() const { return q < p.p.size(); }
};
using RR = RunsRow;

// These columns follow kParameterColumns on the same line. The bound is a single character, passed
// as a view of length 1 into the row, and it is written only beside a Bayes factor that is a
// number; otherwise its '=' would seem to qualify a value that is not there.
constexpr TsvColumn<RR> kRunsColumns[] = {
    {"permutations", [](TsvLine& l, const RR& r) { l.integer(r.p.permutations); }},
    {"p_value_floor",
     [](TsvLine& l, const RR& r) { r.has_p() ? l.number(permutation_p_floor(r.p.permutations)) : l.na(); }},
    {"p_value_global_null", [](TsvLine& l, const RR& r) { r.has_p() ? l.number(r.p.p[r.q]) : l.na(); }},
    {"p_value_minp_weak_fwer", [](TsvLine& l, const RR& r) { r.has_p() ? l.number(r.p.minp[r.q]) : l.na(); }},
    {"p_value_maxt_weak_fwer", [](TsvLine& l, const RR& r) { r.has_p() ? l.number(r.p.maxt[r.q]) : l.na(); }},
    {"prior_inclusion",
     [](TsvLine& l, const RR& r) { r.prior ? l.number(share(r.prior_in, r.prior->counted)) : l.na(); }},
    {"prior_samples", [](TsvLine& l, const RR& r) { r.prior ? l.integer(r.prior->counted) : l.na(); }},
    {"bayes_factor", [](TsvLine& l, const RR& r) { l.number(r.bf.value); }},
    {"bayes_factor_bound",
     [](TsvLine& l, const RR& r) { std::isnan(r.bf.value) ? l.na() : l.text(std::string_view(&r.bf.bound, 1)); }},
    {"log10_bayes_factor_mcse", [](TsvLine& l, const RR& r) { l.number(r.bf.log10_mcse); }},
    {"log10_bayes_factor_q025", [](TsvLine& l, const RR& r) { l.number(r.bf.log10_q025); }},
    {"log10_bayes_factor_q975", [](TsvLine& l, const RR& r) { l.number(r.bf.log10_q975); }},
};

// One pair of parameters that were conditions of the same non-empty risk set.
struct PairRow {
    int file_index;
    const StudyInfo& study;
    const ModelTally& tally;
    // As split from the tally's key: a is the upper half and never larger than b, because the
    // tally forms pairs from conditions sorted by parameter.
    int a, b;  // the two parameters
    // Samples, not risk sets: a pair found in two risk sets of one sample counts once, so the
    // probability cannot exceed 1.
    std::int64_t samples;
};

// Parameter names and kinds are looked up from the numbers a and b here; the row itself carries no
// text of its own.
constexpr TsvColumn<PairRow> kPairColumns[] = {
    {"file_index", [](TsvLine& l, const PairRow& r) { l.integer(r.file_index); }},
    {"file", [](TsvLine& l, const PairRow& r) { l.text(r.study.name); }},
    {"parameter_1", [](TsvLine& l, const PairRow& r) { l.text(r.study.parameter_name(r.a)); }},
    {"kind_1", [](TsvLine& l, const PairRow& r) { l.text(kind_of(r.a, r.tally.nr_snp())); }},
    {"parameter_2", [](TsvLine& l, const PairRow& r) { l.text(r.study.parameter_name(r.b)); }},
    {"kind_2", [](TsvLine& l, const PairRow& r) { l.text(kind_of(r.b, r.tally.nr_snp())); }},
    {"samples", [](TsvLine& l, const PairRow& r) { l.integer(r.samples); }},
    {"probability", [](TsvLine& l, const PairRow& r) { l.number(share(r.samples, r.tally.samples())); }},
};

}  // namespace

// Both column arrays go into one line before end() closes it. Their order must be that of
// write_inclusion_rows, which puts the run columns after the parameter columns.
std::string inclusion_header() {
    TsvLine line;
    add_names(line, kParameterColumns);
    add_names(line, kRunsColumns);
    return std::string(line.end());
}

std::string pairs_header() { return columns_header(kPairColumns); }

// Needs the tally but none of the permutation results, so the tally need not be kept until those
// are known; the strings returned own their text. The row at index q is that of parameter q, and
// write_inclusion_rows relies on this.
std::vector<std::string> inclusion_rows(int file_index, const StudyInfo& study, const ModelTally& tally) {
    std::vector<std::string> rows;
    TsvLine line;
    for (int q = 0; q < tally.nr_parameters(); ++q) {
        const ParameterTally& p = tally.parameters()[static_cast<std::size_t>(q)];
        const bool snp = q < tally.nr_snp();
        const bool seen = p.occurrences > 0;
        // The struct is filled by position, so a change to the order of its fields must be
        // repeated here. Factors get no site, and their place and allele columns become NA.
        ParameterRow row{file_index, study, tally, q, p, snp, snp ? study.site(q) : nullptr, seen, kNoQuantiles};
        // Quantiles are asked for only where at least one threshold was added; a SNP or a factor
        // never seen keeps NaN.
        if (!snp && seen) row.thresholds = median_and_interval(p.thresholds);
        add_fields(line, kParameterColumns, row);
        const std::string_view text = line.end();
        // Drops the one-character line end, so that more columns can be joined on, and copies the
        // text before the line is used for the next parameter.
        rows.emplace_back(text.substr(0, text.size() - 1));
    }
    return rows;
}

// Completes each stored row with the run columns and writes it. Anything absent from `more` leaves
// its columns NA, while the number of columns stays the same.
void write_inclusion_rows(AtomicFile& out, const std::vector<std::string>& rows, const InclusionColumns& more) {
    TsvLine line;
    // A count vector may be shorter than the number of rows, for instance empty; a parameter
    // beyond its end was included 0 times.
    const auto count = [](const std::vector<std::int64_t>& v, std::size_t q) { return q < v.size() ? v[q] : 0; };
    // A prior side without a counted sample is treated like none at all, so its columns read NA
    // rather than a count of 0.
    const InclusionSide* prior = more.prior && more.prior->counted > 0 ? more.prior : nullptr;
    for (std::size_t q = 0; q < rows.size(); ++q) {
        // With NaN as its value the '=' is never printed; it only fills the field.
        RunsRow row{more.p, q, prior, 0, BayesFactor{kNaN, '=', kNaN, kNaN, kNaN}};
        if (prior) {
            // Set even if there are no posterior counts: the prior inclusion is then still
            // written, and only the Bayes factor stays NaN, as it needs both sides.
            row.prior_in = count(prior->included, q);
            const int at = static_cast<int>(q);
            if (more.posterior)
                row.bf = bayes_factor(count(more.posterior->included, q), more.posterior->counted,
                                      more.posterior_batches ? more.posterior_batches->mcse(at) : kNaN, row.prior_in,
                                      prior->counted, prior->batches.mcse(at));
        }
        add_fields(line, kRunsColumns, row);
        // The stored row has no line end and the run part brings one, so a tab between them makes
        // exactly one complete line.
        std::string text = rows[q];
        text += '\t';
        text += line.end();
        out.write(text);
    }
}

// Copies the pairs out of the map to sort them: most samples first, ties by key. Since the first
// parameter is the upper half of the key, ties run by the first parameter and then by the second,
// and the file comes out the same whatever the order of the map.
void write_pairs_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> rows(tally.pairs().begin(), tally.pairs().end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    TsvLine line;
    for (const auto& [key, n] : rows) {
        // Undoes the packing of ModelTally::add: the pair (2, 7) is stored as 2 * 2^32 + 7, which
        // gives back a = 2 and b = 7.
        const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xFFFFFFFFu);
        add_fields(line, kPairColumns, PairRow{file_index, study, tally, a, b, n});
        out.write(line.end());
    }
}

namespace {
// The common writer of both text forms: `by_name` picks genotypes or the bare mask code for SNPs,
// and `medians` adds a number after the direction of a factor. Conditions keep the order of the
// key, which is by parameter.
std::string definition_words(const std::string& key, const StudyInfo& study, int nr_snp, const DefinitionTally* medians,
                             bool by_name) {
    std::string s;
    // Counts the factor conditions only, since the tally holds one threshold store for each of
    // those and none for SNPs. In a definition of SNP, factor, factor the second condition reads
    // store 0 and the third store 1.
    std::size_t f = 0;
    for (const DefinitionCondition& c : decode_definition(key)) {
        if (!s.empty()) s += " & ";
        s += study.parameter_name(c.parameter);
        if (c.parameter < nr_snp) {
            s += '=';
            s += by_name ? study.genotypes(c.parameter, c.code) : std::to_string(c.code);
            continue;
        }
        s += c.code == kFactorAtLeast ? ">=" : "<=";
        // Without medians the text ends at the direction, as in `factor2>=`, and so does not
        // change with the sampled thresholds.
        if (medians && f < medians->thresholds.size()) s += six_digits(medians->thresholds[f].quantiles({0.5})[0]);
        ++f;
    }
    return s;
}
}  // namespace

// The form with codes; it reads no allele names, and without medians it depends on the key and the
// parameter names alone, which makes it fit for ordering ties.
std::string definition_text(const std::string& key, const StudyInfo& study, int nr_snp,
                            const DefinitionTally* medians) {
    return definition_words(key, study, nr_snp, medians, false);
}

// The form for readers: genotypes for SNPs and always the median thresholds.
std::string named_definition(const std::string& key, const StudyInfo& study, int nr_snp, const DefinitionTally& d) {
    return definition_words(key, study, nr_snp, &d, true);
}

namespace {

// Each factor condition's 95 % interval of its threshold, `[a, b]`, joined
// by ` & ` in the order of the definition; NA without a factor.
std::string threshold_intervals(const DefinitionTally& d) {
    // Each store has at least one value, because the tally adds a threshold to it in the same step
    // that creates the definition. The stores are in the factor order of definition_words, so the
    // intervals line up with the definition column.
    std::string s;
    for (const ValueStore& t : d.thresholds) {
        const std::vector<double> q = t.quantiles({0.025, 0.975});
        if (!s.empty()) s += " & ";
        s += '[' + six_digits(q[0]) + ", " + six_digits(q[1]) + ']';
    }
    return s.empty() ? "NA" : s;
}

// What the risk-set table reads of one of the top definitions. The model
// decides which effects a row has: the others are NaN, written NA.
struct RiskSetRow {
    int file_index;
    const StudyInfo& study;
    const ModelTally& tally;
    std::int64_t rank;  // from 1
    // Points into the ranking and, through it, into the tally; both must stay unchanged while the
    // row is in use.
    const RankedDefinition& e;
    const DefinitionTally& d;
    // The count as a double, the divisor of the mean columns. It is at least 1, since a definition
    // enters the tally together with its first occurrence.
    double occurrences;
    bool adjusted;  // covariate-adjusted means: a model with coefficients whose means are not intercepts
    Quantiles means = kNoQuantiles, adjusted_means = kNoQuantiles;
    Quantiles difference = kNoQuantiles, difference_sd = kNoQuantiles;  // quantitative trait
    // 0/1 trait; the logistic model's odds ratio is exp(alpha_s - alpha_0),
    // its intercepts log odds, not case fractions.
    Quantiles odds_ratio = kNoQuantiles, case_fraction = kNoQuantiles, case_fraction_baseline = kNoQuantiles;
};
using RS = RiskSetRow;

// Chooses by trait model what the tally's `effect` and `effect_other` mean, since the same two
// stores hold different quantities. `r` counts from 0 and the rank from 1.
RiskSetRow riskset_row(int file_index, const StudyInfo& study, const ModelTally& tally, std::size_t r,
                       const RankedDefinition& e) {
    const DefinitionTally& d = *e.d;
    // The logistic model is left out although it has coefficients: its means are intercepts on the
    // log odds scale, where an adjusted mean would be misread.
    const bool adjusted = model_terms(study.model).coefficients && study.model != TraitModel::logistic;
    RiskSetRow row{file_index, study, tally, static_cast<std::int64_t>(r + 1), e, d, static_cast<double>(d.occurrences),
                   adjusted};
    // Filled for every model, the logistic one included, where the numbers are log odds.
    row.means = median_and_interval(d.means);
    if (adjusted) row.adjusted_means = median_and_interval(d.adjusted);
    if (study.model == TraitModel::logistic) {
        // Only the odds ratio: neither the means nor effect_other are passed on as case fractions
        // here.
        row.odds_ratio = median_and_interval(d.effect);
    } else if (study.model == TraitModel::bernoulli) {
        row.odds_ratio = median_and_interval(d.effect);
        // With a 0/1 trait and no logistic model the mean of a risk set is its case fraction, so
        // the quantiles are reused; effect_other then holds the fraction of the baseline.
        row.case_fraction = row.means;
        row.case_fraction_baseline = median_and_interval(d.effect_other);
    } else {
        // For a quantitative trait `effect` is the difference from the baseline and `effect_other`
        // the same in residual SDs.
        row.difference = median_and_interval(d.effect);
        row.difference_sd = median_and_interval(d.effect_other);
    }
    return row;
}

// A key has 5 bytes per condition, so 15 bytes are 3 conditions. Frequency counts samples and
// occurrences counts risk sets: two sets `factor2>=` with different thresholds in one sample share
// a key and give 1 sample but 2 occurrences. The `mean` columns are sums over all occurrences
// divided by their number, while the quantiles come from the value stores, so they need not rest
// on the same values.
constexpr TsvColumn<RS> kRiskSetColumns[] = {
    {"file_index", [](TsvLine& l, const RS& r) { l.integer(r.file_index); }},
    {"file", [](TsvLine& l, const RS& r) { l.text(r.study.name); }},
    {"rank", [](TsvLine& l, const RS& r) { l.integer(r.rank); }},
    {"definition", [](TsvLine& l, const RS& r) { l.text(named_definition(*r.e.key, r.study, r.tally.nr_snp(), r.d)); }},
    {"conditions", [](TsvLine& l, const RS& r) { l.integer(static_cast<std::int64_t>(r.e.key->size() / 5)); }},
    {"frequency", [](TsvLine& l, const RS& r) { l.number(share(r.d.samples, r.tally.samples())); }},
    {"occurrences", [](TsvLine& l, const RS& r) { l.integer(r.d.occurrences); }},
    {"mean_size", [](TsvLine& l, const RS& r) { l.number(r.d.size_sum / r.occurrences); }},
    {"mean", [](TsvLine& l, const RS& r) { l.number(r.d.mean_sum / r.occurrences); }},
    {"mean_q025", [](TsvLine& l, const RS& r) { l.number(r.means[1]); }},
    {"mean_q975", [](TsvLine& l, const RS& r) { l.number(r.means[2]); }},
    {"adjusted_mean",
     [](TsvLine& l, const RS& r) { r.adjusted ? l.number(r.d.adjusted_sum / r.occurrences) : l.na(); }},
    {"adjusted_mean_q025", [](TsvLine& l, const RS& r) { l.number(r.adjusted_means[1]); }},
    {"adjusted_mean_q975", [](TsvLine& l, const RS& r) { l.number(r.adjusted_means[2]); }},
    {"median_definition",
     [](TsvLine& l, const RS& r) { l.text(definition_text(*r.e.key, r.study, r.tally.nr_snp(), &r.d)); }},
    {"definition_codes", [](TsvLine& l, const RS& r) { l.text(r.e.text); }},
    {"threshold_interval", [](TsvLine& l, const RS& r) { l.text(threshold_intervals(r.d)); }},
    {"difference", [](TsvLine& l, const RS& r) { l.number(r.difference[0]); }},
    {"difference_q025", [](TsvLine& l, const RS& r) { l.number(r.difference[1]); }},
    {"difference_q975", [](TsvLine& l, const RS& r) { l.number(r.difference[2]); }},
    {"difference_sd", [](TsvLine& l, const RS& r) { l.number(r.difference_sd[0]); }},
    {"difference_sd_q025", [](TsvLine& l, const RS& r) { l.number(r.difference_sd[1]); }},
    {"difference_sd_q975", [](TsvLine& l, const RS& r) { l.number(r.difference_sd[2]); }},
    {"odds_ratio", [](TsvLine& l, const RS& r) { l.number(r.odds_ratio[0]); }},
    {"odds_ratio_q025", [](TsvLine& l, const RS& r) { l.number(r.odds_ratio[1]); }},
    {"odds_ratio_q975", [](TsvLine& l, const RS& r) { l.number(r.odds_ratio[2]); }},
    {"case_fraction", [](TsvLine& l, const RS& r) { l.number(r.case_fraction[0]); }},
    {"case_fraction_q025", [](TsvLine& l, const RS& r) { l.number(r.case_fraction[1]); }},
    {"case_fraction_q975", [](TsvLine& l, const RS& r) { l.number(r.case_fraction[2]); }},
    {"case_fraction_baseline", [](TsvLine& l, const RS& r) { l.number(r.case_fraction_baseline[0]); }},
    {"case_fraction_baseline_q025", [](TsvLine& l, const RS& r) { l.number(r.case_fraction_baseline[1]); }},
    {"case_fraction_baseline_q975", [](TsvLine& l, const RS& r) { l.number(r.case_fraction_baseline[2]); }},
};

}  // namespace

// The entries point at keys and tallies inside `tally`, so they are good only while it lives and
// its definitions are not changed. The text is made for every definition, not just the winners,
// because any of them may take part in a tie.
std::vector<RankedDefinition> top_definitions(const StudyInfo& study, const ModelTally& tally, int top) {
    std::vector<RankedDefinition> all;
    all.reserve(tally.definitions().size());
    for (const auto& [key, d] : tally.definitions())
        all.push_back({&key, &d, definition_text(key, study, tally.nr_snp())});
    const auto by_frequency = [](const RankedDefinition& a, const RankedDefinition& b) {
        return a.d->samples != b.d->samples ? a.d->samples > b.d->samples : a.text < b.text;
    };
    // A negative `top` gives an empty list, and one beyond the number of definitions gives them
    // all.
    const std::size_t n = std::min(all.size(), static_cast<std::size_t>(std::max(top, 0)));
    // Puts only the first n in order, which is all that is kept: with 10000 definitions and top =
    // 20 the other 9980 are left unsorted and then cut off.
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), by_frequency);
    all.resize(n);
    return all;
}

namespace {
// Reads as `2.6 (2.0–3.4)`: the median first, then the ends of the 95 % interval.
std::string with_interval(const ValueStore& v) {
    const std::vector<double> q = v.quantiles({0.5, 0.025, 0.975});
    return answer_number(q[0]) + " (" + answer_number(q[1]) + "\u2013" + answer_number(q[2]) + ")";
}
std::string median(const ValueStore& v) { return answer_number(v.quantiles({0.5})[0]); }
}  // namespace

// Takes rank 1 of the same ranking as the risk-set table, so the answer and the first row of that
// table name the same definition.
std::string top_riskset_words(const StudyInfo& study, const ModelTally& tally) {
    const std::vector<RankedDefinition> top = top_definitions(study, tally, 1);
    // Besides an empty ranking this catches a tally without samples, which would make the
    // percentage below a division by zero.
    if (top.empty() || tally.samples() == 0) return "no risk set";
    const DefinitionTally& d = *top[0].d;
    // Samples with the definition over all counted samples, as in the frequency column but times
    // 100: 640 of 1000 gives 64.
    std::string s = named_definition(*top[0].key, study, tally.nr_snp(), d) + " in " +
                    answer_number(100.0 * static_cast<double>(d.samples) / static_cast<double>(tally.samples())) +
                    " % of samples, ";
    // The same choice by model as in riskset_row; a change to what `effect` or `effect_other`
    // holds must be made in both places.
    if (study.model == TraitModel::bernoulli) {
        s += "case fraction " + median(d.means) + " vs " + median(d.effect_other) + ", odds ratio " +
             with_interval(d.effect);
    } else if (study.model == TraitModel::logistic) {
        s += "odds ratio " + with_interval(d.effect) + " (logistic model, adjusted for the covariates)";
    } else {
        s +=
            "difference from the baseline " + with_interval(d.effect) + ", " + median(d.effect_other) + " residual SDs";
    }
    return s;
}

std::string risksets_header() { return columns_header(kRiskSetColumns); }

// Writes at most `top` rows, and none if no definition was tallied. `all` has to outlive the loop,
// as each row refers to its entry.
void write_risksets_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally, int top) {
    const std::vector<RankedDefinition> all = top_definitions(study, tally, top);
    TsvLine line;
    for (std::size_t r = 0; r < all.size(); ++r) {
        add_fields(line, kRiskSetColumns, riskset_row(file_index, study, tally, r, all[r]));
        out.write(line.end());
    }
}

}  // namespace tovik
