// Drawing a study: unlinked SNPs individual by individual, or a linked
// panel SNP by SNP (in memory, or streamed to PLINK); the options file.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "simulate/out_file.hpp"
#include "simulate/panel.hpp"
#include "simulate/simulate.hpp"
#include "simulate/study_forms.hpp"
#include "util/rng.hpp"
#include "util/sampling.hpp"

namespace tovik::simulate {

bool carries_probabilities(const Config& c) {
    return c.missing_rate > 0 && c.missing_file && c.format != Format::Plink;
}

namespace {

using forms::append_float;
using forms::append_int;

std::string options_file(const Config& c) {
    std::string s;
    // Whole numbers in plain digits, others as the shortest text of the float.
    auto line = [&](double v, const char* comment) {
        const float f = static_cast<float>(v);
        if (f == std::trunc(f) && std::fabs(f) < 1e9f) append_int(s, static_cast<long long>(f));
        else append_float(s, f);
        s += ' ';
        s += comment;
        s += '\n';
    };
    const bool gtp = carries_probabilities(c);
    line(c.individuals, "individuals");
    line(c.snps, "SNPs");
    line(c.factors, "environmental factors");
    line(0, "unused");
    line(c.max_risksets, "maximum number of risk sets");
    line(0, "minimum number of risk sets");
    line(c.max_active, "maximum number of active conditions");
    line(1, "minimum number of active conditions");
    line(0.5, "prior for the number of active conditions");
    line(0.5, "prior for the number of risk sets");
    line(std::max(10.0, 10 * c.noise_sd), "maximum sd");
    line(1, "kappa multiplier");
    line(0, "midrange as xi");
    line(c.binary ? 1.0 : std::max(c.noise_sd, 0.01), "start sd");
    line(c.print, "print level");
    line(c.runtime, "run time");
    line(c.burnin, "burn-in");
    line(c.sample_rate, "sample rate");
    line(c.mean_update_ratio, "mean update ratio");
    line(c.binary ? 1 : 0, "binary trait");
    line(c.permutations, "permutations");
    line(c.higher_mean, "higher mean for risk sets");
    line(c.covariates, "adjustment covariates");
    line(0, "fixed trait range low");
    line(0, "fixed trait range high");
    line(1, "trait range coverage");
    line(gtp ? 1 : 0, "use the missing-genotype file");
    line(c.missing_threshold, "missing-genotype threshold");
    return s;
}

forms::Draws empty_draws(const Config& c) {
    forms::Draws d;
    d.n = static_cast<std::size_t>(c.individuals);
    d.snps = static_cast<std::size_t>(c.snps);
    d.factors = static_cast<std::size_t>(c.factors);
    d.covariates = static_cast<std::size_t>(c.covariates);
    d.binary = c.binary;
    d.trait.resize(d.n);
    d.factor.resize(d.n * d.factors);
    d.covariate.resize(d.n * d.covariates);
    return d;
}

// Factors, covariates and the trait of individual i, whose true genotype at
// SNP s is genotype(s); counts it in study.planted_by_set for each planted
// set it is in, and in study.planted when in any.
// `stratified`: the individual's code at the stratified SNP (--stratify),
// redrawn here from its frequency in the covariate's stratum (after the
// covariates, so that other studies are unchanged); null without one.
template <typename Genotype>
void draw_individual(const Config& c, Rng& rg, forms::Draws& d, Study& study, std::size_t i, Genotype genotype,
                     std::uint8_t* stratified = nullptr) {
    const float lo = static_cast<float>(c.factor_low), hi = static_cast<float>(c.factor_high);
    float* factor = d.factor.data() + i * d.factors;
    float* cov = d.covariate.data() + i * d.covariates;
    for (std::size_t e = 0; e < d.factors; ++e) factor[e] = FRandom(rg, lo, hi);
    for (std::size_t a = 0; a < d.covariates; ++a) cov[a] = static_cast<float>(random_normal(rg, 0.0, 1.0));
    if (stratified) {
        const float f = static_cast<float>(cov[0] > 0 ? c.stratified_pos : c.stratified_neg);
        const float r1 = FRandom(rg, 0.0f, 1.0f);
        const float r2 = FRandom(rg, 0.0f, 1.0f);
        *stratified = static_cast<std::uint8_t>(1 + (r1 < f) + (r2 < f));
    }

    // The summed effect of the sets the individual is in.
    double effect = 0.0;
    int sets_in = 0;
    for (std::size_t k = 0; k < c.plants.size(); ++k) {
        const Plant& plant = c.plants[k];
        bool in = !plant.conditions.empty();
        for (const Condition& cond : plant.conditions) {
            const bool met = cond.kind == Condition::Kind::Genotype
                                 ? cond.met(genotype(static_cast<std::size_t>(cond.index)), 0.0f)
                                 : cond.met(0, factor[static_cast<std::size_t>(cond.index)]);
            if (!met) {
                in = false;
                break;
            }
        }
        if (!in) continue;
        effect += plant.shift;
        ++sets_in;
        ++study.planted_by_set[k];
    }
    study.planted += sets_in > 0;
    if (c.binary) {
        // Each set's own risk lies in 0 .. 1 (parse_arguments); a sum may not.
        double p = c.base_risk + effect;
        if (sets_in > 1) p = std::clamp(p, 0.0, 1.0);
        if (c.covariate_logit != 0 && p > 0 && p < 1) {
            double sum = 0;
            for (std::size_t a = 0; a < d.covariates; ++a) sum += cov[a];
            p = 1 / (1 + (1 - p) / p * std::exp(-c.covariate_logit * sum));
        }
        d.trait[i] = FRandom(rg, 0.0f, 1.0f) < static_cast<float>(p) ? 1.0f : 0.0f;
    } else {
        double mu = c.base + effect;
        for (std::size_t a = 0; a < d.covariates; ++a) mu += c.covariate_effect * cov[a];
        d.trait[i] = static_cast<float>(random_normal(rg, mu, c.noise_sd));
    }
}

// The probabilities of a missing cell whose true genotype is `truth`, in
// thousandths, the true genotype the likeliest; integer(lo, hi) draws.
template <typename Integer>
forms::Draws::Missing missing_cell(std::size_t i, std::size_t s, int truth, Integer integer) {
    const int t = integer(400, 1000);
    const int a = integer(0, 1000 - t);
    forms::Draws::Missing m{i, s, {0, 0, 0}};
    int other = 0;
    for (int gt = 1; gt <= 3; ++gt) {
        if (gt == truth) m.p[gt - 1] = t;
        else m.p[gt - 1] = other++ == 0 ? a : 1000 - t - a;
    }
    return m;
}

// The generators of a linked panel: genotypes, missing calls and the rest
// (factors, covariates, trait) each from its own, so that neither the
// missing rate nor the panel's size changes the others.
Rng individuals_generator(const Config& c) { return Rng(c.seed ^ 0x7f4a7c15u); }

// A linked panel (--ld) in memory, for the text and VCF forms and small
// PLINK files: the same draws as write_plink_panel.
void draw_linked(const Config& c, forms::Draws& d, Study& study) {
    const std::size_t n = d.n, S = d.snps;
    HaplotypePanel panel(c.seed, c.individuals, c.maf, c.ld, c.block_length);
    MissingCalls calls(c.seed, c.missing_rate);
    std::vector<std::uint8_t> codes(n);
    d.geno.resize(n * S);
    std::vector<std::uint8_t> truth(n * S);
    for (std::size_t s = 0; s < S; ++s) {
        panel.next_snp(codes.data());
        for (std::size_t i = 0; i < n; ++i) {
            truth[i * S + s] = codes[i];
            d.geno[i * S + s] = codes[i];
            if (!calls.next()) continue;
            d.geno[i * S + s] = 0;
            ++study.missing_cells;
            if (c.missing_file)
                d.missing.push_back(
                    missing_cell(i, s, codes[i], [&](int lo, int hi) { return calls.integer(lo, hi); }));
        }
    }
    // The missing-genotype file by individual, then SNP.
    std::sort(d.missing.begin(), d.missing.end(), [](const forms::Draws::Missing& x, const forms::Draws::Missing& y) {
        return x.i != y.i ? x.i < y.i : x.s < y.s;
    });
    Rng rg = individuals_generator(c);
    for (std::size_t i = 0; i < n; ++i)
        draw_individual(c, rg, d, study, i, [&](std::size_t s) { return truth[i * S + s]; });
}

// Independent SNPs under Hardy-Weinberg, drawn individual by individual.
void draw_unlinked(const Config& c, forms::Draws& d, Study& study) {
    const std::size_t n = d.n, S = d.snps;
    Rng rg(c.seed);
    const float maf = static_cast<float>(c.maf);
    d.geno.resize(n * S);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* g = &d.geno[i * S];
        for (std::size_t s = 0; s < S; ++s) {
            const float r1 = FRandom(rg, 0.0f, 1.0f);
            const float r2 = FRandom(rg, 0.0f, 1.0f);
            g[s] = static_cast<std::uint8_t>(1 + (r1 < maf) + (r2 < maf));
        }
        draw_individual(
            c, rg, d, study, i, [&](std::size_t s) { return g[s]; },
            c.stratified >= 0 ? &g[static_cast<std::size_t>(c.stratified)] : nullptr);
    }

    // Missing genotypes after the complete study, so that the rate does not
    // change the study itself.
    if (c.missing_rate > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t s = 0; s < S; ++s) {
                if (!(rg.Random() < c.missing_rate)) continue;
                const int truth = d.geno[i * S + s];
                d.geno[i * S + s] = 0;
                ++study.missing_cells;
                if (!c.missing_file) continue;
                d.missing.push_back(missing_cell(i, s, truth, [&](int lo, int hi) { return rg.IRandom(lo, hi); }));
            }
        }
    }
}

void write_tables(const forms::Draws& d, Study& study) {
    study.pheno = forms::table(d, forms::Table::Trait);
    if (d.factors > 0) study.env = forms::table(d, forms::Table::Factors);
    if (d.covariates > 0) study.covar = forms::table(d, forms::Table::Covariates);
}

}  // namespace

Study generate(const Config& c) {
    forms::Draws d = empty_draws(c);
    Study study;
    study.planted_by_set.assign(c.plants.size(), 0);
    if (c.ld >= 0) draw_linked(c, d, study);
    else draw_unlinked(c, d, study);

    switch (c.format) {
        case Format::Text:
            study.data = forms::text_data(d);
            study.missing = forms::text_missing(d);
            break;
        case Format::Plink:
            study.bed = forms::plink_bed(d);
            study.bim = forms::plink_bim(d);
            study.fam = forms::plink_fam(d);
            break;
        case Format::Vcf: study.vcf = forms::vcf(d); break;
    }
    if (c.format != Format::Text) write_tables(d, study);
    study.options = options_file(c);
    return study;
}

Study write_plink_panel(const Config& c, std::vector<std::string>& written) {
    forms::Draws d = empty_draws(c);
    Study study;
    study.planted_by_set.assign(c.plants.size(), 0);
    const std::size_t n = d.n, S = d.snps;
    HaplotypePanel panel(c.seed, c.individuals, c.maf, c.ld, c.block_length);
    MissingCalls calls(c.seed, c.missing_rate);
    // The true codes of the SNPs the planted set names.
    std::unordered_map<std::size_t, std::vector<std::uint8_t>> planted;
    for (const Plant& p : c.plants)
        for (const Condition& k : p.conditions)
            if (k.kind == Condition::Kind::Genotype) planted[static_cast<std::size_t>(k.index)];

    OutFile bed(c.out + ".bed"), bim(c.out + ".bim");
    bed.write(forms::kBedMagic, 3);
    std::vector<std::uint8_t> codes(n);
    std::string bed_block, bim_lines;
    for (std::size_t s = 0; s < S; ++s) {
        panel.next_snp(codes.data());
        if (const auto p = planted.find(s); p != planted.end()) p->second = codes;
        for (std::size_t i = 0; i < n; ++i) {
            if (!calls.next()) continue;
            if (c.missing_file) missing_cell(i, s, codes[i], [&](int lo, int hi) { return calls.integer(lo, hi); });
            codes[i] = 0;
            ++study.missing_cells;
        }
        bed_block.clear();
        forms::append_bed_snp(bed_block, codes.data(), n, 1);
        bed.write(bed_block);
        forms::append_bim_line(bim_lines, s);
        if (bim_lines.size() > (1u << 20)) {
            bim.write(bim_lines);
            bim_lines.clear();
        }
    }
    bim.write(bim_lines);
    Rng rg = individuals_generator(c);
    for (std::size_t i = 0; i < n; ++i)
        draw_individual(c, rg, d, study, i, [&](std::size_t s) { return planted.at(s)[i]; });
    study.fam = forms::plink_fam(d);
    write_tables(d, study);
    study.options = options_file(c);
    bed.commit();
    bim.commit();
    written.push_back(c.out + ".bed");
    written.push_back(c.out + ".bim");
    return study;
}

}  // namespace tovik::simulate
