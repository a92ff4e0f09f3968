#include "results/model_tables.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "results/tsv.hpp"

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
    return tsv_header({"file_index", "file", "parameter", "kind", "index", "inclusion", "occurrences", "mask_1",
                       "mask_2", "mask_3", "mask_4", "mask_5", "mask_6", "mask_7", "share_ge", "share_le",
                       "threshold_median", "threshold_q025", "threshold_q975", "threshold_values", "permutations",
                       "p_value_floor", "p_value_global_null", "p_value_minp_weak_fwer"});
}

std::string pairs_header() {
    return tsv_header({"file_index", "file", "parameter_1", "kind_1", "parameter_2", "kind_2", "samples",
                       "probability"});
}

std::string risksets_header() {
    return tsv_header({"file_index", "file", "rank", "definition", "conditions", "frequency", "occurrences",
                       "mean_size", "mean", "mean_q025", "mean_q975", "adjusted_mean", "adjusted_mean_q025",
                       "adjusted_mean_q975", "median_definition"});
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

void write_inclusion_rows(AtomicFile& out, const std::vector<std::string>& rows, const ParameterPValues& p) {
    TsvLine line;
    for (std::size_t q = 0; q < rows.size(); ++q) {
        line.integer(p.permutations);
        if (q < p.p.size()) {
            line.number(1.0 / (1.0 + p.permutations)).number(p.p[q]).number(p.minp[q]);
        } else {
            line.na().na().na();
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

std::string definition_text(const std::string& key, const StudyInfo& study, int nr_snp,
                            const DefinitionTally* medians) {
    std::string s;
    std::size_t f = 0;
    for (const DefinitionCondition& c : decode_definition(key)) {
        if (!s.empty()) s += " & ";
        s += study.parameter_name(c.parameter);
        if (c.parameter < nr_snp) {
            s += '=';
            s += std::to_string(c.code);
            continue;
        }
        s += c.code == kFactorAtLeast ? ">=" : "<=";
        if (medians && f < medians->thresholds.size()) s += six_digits(medians->thresholds[f].quantiles({0.5})[0]);
        ++f;
    }
    return s;
}

void write_risksets_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally,
                         int top) {
    struct Entry {
        const std::string* key;
        const DefinitionTally* d;
        std::string text;
    };
    std::vector<Entry> all;
    all.reserve(tally.definitions().size());
    for (const auto& [key, d] : tally.definitions()) all.push_back({&key, &d, definition_text(key, study, tally.nr_snp())});
    const auto by_frequency = [](const Entry& a, const Entry& b) {
        return a.d->samples != b.d->samples ? a.d->samples > b.d->samples : a.text < b.text;
    };
    const std::size_t n = std::min(all.size(), static_cast<std::size_t>(std::max(top, 0)));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), by_frequency);
    TsvLine line;
    for (std::size_t r = 0; r < n; ++r) {
        const Entry& e = all[r];
        const DefinitionTally& d = *e.d;
        const auto occ = static_cast<double>(d.occurrences);
        line.integer(file_index).text(study.name).integer(static_cast<std::int64_t>(r + 1)).text(e.text);
        line.integer(static_cast<std::int64_t>(e.key->size() / 5));
        line.number(share(d.samples, tally.samples())).integer(d.occurrences).number(d.size_sum / occ);
        line.number(d.mean_sum / occ);
        for (double v : d.means.quantiles({0.025, 0.975})) line.number(v);
        if (model_terms(study.model).coefficients) {
            line.number(d.adjusted_sum / occ);
            for (double v : d.adjusted.quantiles({0.025, 0.975})) line.number(v);
        } else {
            line.na().na().na();
        }
        line.text(definition_text(*e.key, study, tally.nr_snp(), &d));
        out.write(line.end());
    }
}

}  // namespace tovik
