#include "results/model_tables.hpp"

#include <algorithm>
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

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double share(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : kNaN;
}

const char* kind_of(int q, int nr_snp) { return q < nr_snp ? "snp" : "factor"; }

std::string six_digits(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string inclusion_header() {
    return tsv_header({"file_index",
                       "file",
                       "parameter",
                       "kind",
                       "index",
                       "chr",
                       "pos",
                       "a1",
                       "a2",
                       "inclusion",
                       "occurrences",
                       "mask_1",
                       "mask_2",
                       "mask_3",
                       "mask_4",
                       "mask_5",
                       "mask_6",
                       "mask_7",
                       "share_ge",
                       "share_le",
                       "threshold_median",
                       "threshold_q025",
                       "threshold_q975",
                       "threshold_values",
                       "permutations",
                       "p_value_floor",
                       "p_value_global_null",
                       "p_value_minp_weak_fwer",
                       "p_value_maxt_weak_fwer",
                       "prior_inclusion",
                       "prior_samples",
                       "bayes_factor",
                       "bayes_factor_bound",
                       "log10_bayes_factor_mcse",
                       "log10_bayes_factor_q025",
                       "log10_bayes_factor_q975"});
}

std::string pairs_header() {
    return tsv_header(
        {"file_index", "file", "parameter_1", "kind_1", "parameter_2", "kind_2", "samples", "probability"});
}

std::string risksets_header() {
    return tsv_header({"file_index",
                       "file",
                       "rank",
                       "definition",
                       "conditions",
                       "frequency",
                       "occurrences",
                       "mean_size",
                       "mean",
                       "mean_q025",
                       "mean_q975",
                       "adjusted_mean",
                       "adjusted_mean_q025",
                       "adjusted_mean_q975",
                       "median_definition",
                       "definition_codes",
                       "threshold_interval",
                       "difference",
                       "difference_q025",
                       "difference_q975",
                       "difference_sd",
                       "difference_sd_q025",
                       "difference_sd_q975",
                       "odds_ratio",
                       "odds_ratio_q025",
                       "odds_ratio_q975",
                       "case_fraction",
                       "case_fraction_q025",
                       "case_fraction_q975",
                       "case_fraction_baseline",
                       "case_fraction_baseline_q025",
                       "case_fraction_baseline_q975"});
}

std::vector<std::string> inclusion_rows(int file_index, const StudyInfo& study, const ModelTally& tally) {
    std::vector<std::string> rows;
    TsvLine line;
    const int snps = tally.nr_snp();
    for (int q = 0; q < tally.nr_parameters(); ++q) {
        const ParameterTally& p = tally.parameters()[static_cast<std::size_t>(q)];
        const bool snp = q < snps;
        line.integer(file_index).text(study.name).text(study.parameter_name(q)).text(kind_of(q, snps));
        line.integer(snp ? q + 1 : q - snps + 1);
        if (const io::SnpSite* at = snp ? study.site(q) : nullptr) {
            line.text(at->chr);
            if (at->pos >= 0) line.integer(at->pos);
            else line.na();
            line.text(at->a1).text(at->a2);
        } else {
            line.na().na().na().na();
        }
        line.number(share(p.samples, tally.samples())).integer(p.occurrences);
        const bool seen = p.occurrences > 0;
        for (int c = 1; c <= 7; ++c) {
            if (snp && seen) line.number(share(p.masks[static_cast<std::size_t>(c)], p.occurrences));
            else line.na();
        }
        if (!snp && seen) {
            line.number(share(p.ge, p.occurrences)).number(share(p.le, p.occurrences));
            for (double v : p.thresholds.quantiles({0.5, 0.025, 0.975})) line.number(v);
            line.integer(static_cast<std::int64_t>(p.thresholds.kept()));
        } else {
            for (int k = 0; k < 6; ++k) line.na();
        }
        const std::string_view row = line.end();
        rows.emplace_back(row.substr(0, row.size() - 1));
    }
    return rows;
}

void write_inclusion_rows(AtomicFile& out, const std::vector<std::string>& rows, const InclusionColumns& more) {
    const ParameterPValues& p = more.p;
    TsvLine line;
    const auto count = [](const std::vector<std::int64_t>& v, std::size_t q) { return q < v.size() ? v[q] : 0; };
    for (std::size_t q = 0; q < rows.size(); ++q) {
        line.integer(p.permutations);
        if (q < p.p.size()) {
            line.number(permutation_p_floor(p.permutations)).number(p.p[q]).number(p.minp[q]).number(p.maxt[q]);
        } else {
            line.na().na().na().na();
        }
        const InclusionSide* prior = more.prior;
        if (prior && prior->counted > 0) {
            const std::int64_t prior_in = count(prior->included, q);
            line.number(share(prior_in, prior->counted)).integer(prior->counted);
            const int at = static_cast<int>(q);
            const BayesFactor bf = more.posterior
                                       ? bayes_factor(count(more.posterior->included, q), more.posterior->counted,
                                                      more.posterior_batches ? more.posterior_batches->mcse(at) : kNaN,
                                                      prior_in, prior->counted, prior->batches.mcse(at))
                                       : BayesFactor{kNaN, '=', kNaN, kNaN, kNaN};
            line.number(bf.value);
            if (std::isnan(bf.value)) line.na();
            else line.text(std::string(1, bf.bound));
            line.number(bf.log10_mcse).number(bf.log10_q025).number(bf.log10_q975);
        } else {
            line.na().na().na().na().na().na().na();
        }
        std::string text = rows[q];
        text += '\t';
        text += line.end();
        out.write(text);
    }
}

void write_pairs_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> rows(tally.pairs().begin(), tally.pairs().end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    TsvLine line;
    const int snps = tally.nr_snp();
    for (const auto& [key, n] : rows) {
        const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xFFFFFFFFu);
        line.integer(file_index).text(study.name);
        line.text(study.parameter_name(a)).text(kind_of(a, snps)).text(study.parameter_name(b)).text(kind_of(b, snps));
        line.integer(n).number(share(n, tally.samples()));
        out.write(line.end());
    }
}

namespace {
std::string definition_words(const std::string& key, const StudyInfo& study, int nr_snp, const DefinitionTally* medians,
                             bool by_name) {
    std::string s;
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
        if (medians && f < medians->thresholds.size()) s += six_digits(medians->thresholds[f].quantiles({0.5})[0]);
        ++f;
    }
    return s;
}
}  // namespace

std::string definition_text(const std::string& key, const StudyInfo& study, int nr_snp,
                            const DefinitionTally* medians) {
    return definition_words(key, study, nr_snp, medians, false);
}

std::string named_definition(const std::string& key, const StudyInfo& study, int nr_snp, const DefinitionTally& d) {
    return definition_words(key, study, nr_snp, &d, true);
}

namespace {

// Each factor condition's 95 % interval of its threshold, `[a, b]`, joined
// by ` & ` in the order of the definition; NA without a factor.
std::string threshold_intervals(const DefinitionTally& d) {
    std::string s;
    for (const ValueStore& t : d.thresholds) {
        const std::vector<double> q = t.quantiles({0.025, 0.975});
        if (!s.empty()) s += " & ";
        s += '[' + six_digits(q[0]) + ", " + six_digits(q[1]) + ']';
    }
    return s.empty() ? "NA" : s;
}

void median_and_interval(TsvLine& line, const ValueStore& v) {
    for (double x : v.quantiles({0.5, 0.025, 0.975})) line.number(x);
}

}  // namespace

std::vector<RankedDefinition> top_definitions(const StudyInfo& study, const ModelTally& tally, int top) {
    std::vector<RankedDefinition> all;
    all.reserve(tally.definitions().size());
    for (const auto& [key, d] : tally.definitions())
        all.push_back({&key, &d, definition_text(key, study, tally.nr_snp())});
    const auto by_frequency = [](const RankedDefinition& a, const RankedDefinition& b) {
        return a.d->samples != b.d->samples ? a.d->samples > b.d->samples : a.text < b.text;
    };
    const std::size_t n = std::min(all.size(), static_cast<std::size_t>(std::max(top, 0)));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), by_frequency);
    all.resize(n);
    return all;
}

namespace {
std::string with_interval(const ValueStore& v) {
    const std::vector<double> q = v.quantiles({0.5, 0.025, 0.975});
    return answer_number(q[0]) + " (" + answer_number(q[1]) + "\u2013" + answer_number(q[2]) + ")";
}
std::string median(const ValueStore& v) { return answer_number(v.quantiles({0.5})[0]); }
}  // namespace

std::string top_riskset_words(const StudyInfo& study, const ModelTally& tally) {
    const std::vector<RankedDefinition> top = top_definitions(study, tally, 1);
    if (top.empty() || tally.samples() == 0) return "no risk set";
    const DefinitionTally& d = *top[0].d;
    std::string s = named_definition(*top[0].key, study, tally.nr_snp(), d) + " in " +
                    answer_number(100.0 * static_cast<double>(d.samples) / static_cast<double>(tally.samples())) +
                    " % of samples, ";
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

void write_risksets_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally, int top) {
    const std::vector<RankedDefinition> all = top_definitions(study, tally, top);
    const std::size_t n = all.size();
    TsvLine line;
    for (std::size_t r = 0; r < n; ++r) {
        const RankedDefinition& e = all[r];
        const DefinitionTally& d = *e.d;
        const auto occ = static_cast<double>(d.occurrences);
        line.integer(file_index).text(study.name).integer(static_cast<std::int64_t>(r + 1));
        line.text(named_definition(*e.key, study, tally.nr_snp(), d));
        line.integer(static_cast<std::int64_t>(e.key->size() / 5));
        line.number(share(d.samples, tally.samples())).integer(d.occurrences).number(d.size_sum / occ);
        line.number(d.mean_sum / occ);
        for (double v : d.means.quantiles({0.025, 0.975})) line.number(v);
        if (model_terms(study.model).coefficients && study.model != TraitModel::logistic) {
            line.number(d.adjusted_sum / occ);
            for (double v : d.adjusted.quantiles({0.025, 0.975})) line.number(v);
        } else {
            line.na().na().na();
        }
        line.text(definition_text(*e.key, study, tally.nr_snp(), &d));
        line.text(e.text).text(threshold_intervals(d));
        const auto nas = [&](int k) {
            for (int i = 0; i < k; ++i) line.na();
        };
        if (study.model == TraitModel::logistic) {
            // exp(alpha_s - alpha_0); the intercepts are log odds, not case fractions.
            nas(6);
            median_and_interval(line, d.effect);
            nas(6);
        } else if (study.model == TraitModel::bernoulli) {
            nas(6);
            median_and_interval(line, d.effect);
            median_and_interval(line, d.means);
            median_and_interval(line, d.effect_other);
        } else {
            median_and_interval(line, d.effect);
            median_and_interval(line, d.effect_other);
            nas(9);
        }
        out.write(line.end());
    }
}

}  // namespace tovik
