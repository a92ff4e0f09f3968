#include "simulate/simulate.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "simulate/panel.hpp"
#include "simulate/study_forms.hpp"
#include "util/rng.hpp"
#include "util/sampling.hpp"

namespace tovik::simulate {

const char* const kUsage =
    "usage: tovik-simulate [OPTION...]\n"
    "\n"
    "Writes a synthetic study for tovik: PREFIX.opt (28 option lines), PREFIX.dat\n"
    "(trait, genotypes 1/2/3, factors, covariates) and, with missing genotypes,\n"
    "PREFIX.gtp (individual, SNP, three genotype probabilities).\n"
    "\n"
    "  --format text|plink|vcf  text: the files above (default); plink: PREFIX.bed,\n"
    "                         .bim, .fam (A1 the counted allele; no probabilities);\n"
    "                         vcf: PREFIX.vcf (GT counts ALT copies; GP holds the\n"
    "                         probabilities); both with PREFIX.pheno, PREFIX.env and\n"
    "                         PREFIX.covar tables (FID IID header; a binary trait\n"
    "                         coded 1/2). The same seed gives the same study in every form.\n"
    "\n"
    "Study\n"
    "  --individuals N        individuals (default 1000)\n"
    "  --snps N               SNPs, genotypes drawn under Hardy-Weinberg (default 10)\n"
    "  --factors N            environmental factors, uniform in the factor range (default 2)\n"
    "  --covariates N         adjustment covariates, standard normal (default 0)\n"
    "  --maf F                allele frequency of every SNP (default 0.3)\n"
    "  --ld R                 linked SNPs, drawn from two haplotypes per individual:\n"
    "                         SNPs in blocks, adjacent SNPs of a block with allele\n"
    "                         counts correlated R (0 .. 1), SNPs of different blocks\n"
    "                         independent (R = 0: all independent); with --format\n"
    "                         plink the files are written SNP by SNP, for panels of\n"
    "                         any size\n"
    "  --block-length N       SNPs per block with --ld (default 10)\n"
    "  --factor-range LO:HI   range of the factors (default 0:10)\n"
    "  --missing-rate F       fraction of genotypes written as missing, code 0 (default 0)\n"
    "  --no-gtp               no PREFIX.gtp: tovik imputes from the allele frequency\n"
    "  --binary               a 0/1 trait instead of a normal one\n"
    "  --plant CONDITIONS     the planted risk set, e.g. \"snp0=5,env1>2.5\": SNP masks\n"
    "                         1|2|3 (that genotype), 4 (all), 5 (1,2), 6 (2,3), 7 (1,3)\n"
    "                         and factor bounds > >= < <=; \"\" plants none (default snp0=3)\n"
    "  --shift F              trait mean shift in the set (default 1), or risk\n"
    "                         increase for a binary trait (default 0.3)\n"
    "  --base F               trait mean outside the set (default 10)\n"
    "  --base-risk F          risk outside the set, binary trait (default 0.2)\n"
    "  --noise-sd F           residual standard deviation (default 1)\n"
    "  --covariate-effect F   trait change per unit of every covariate (default 0.5)\n"
    "  --seed N               generator seed, 0 .. 4294967295 (default 1)\n"
    "\n"
    "Options file\n"
    "  --runtime N            last sweep (default 2000)\n"
    "  --burnin N             burn-in (default 500)\n"
    "  --sample-rate N        sweeps between samples (default 10)\n"
    "  --print N              print level 0 .. 3 (default 0)\n"
    "  --mean-update-ratio N  deviation-and-mean pairs per sweep (default 2)\n"
    "  --max-risksets N       maximum number of risk sets, 1 .. 14 (default 3)\n"
    "  --max-active N         maximum conditions per risk set (default 2)\n"
    "  --permutations N       permutation runs (default 0)\n"
    "  --higher-mean 0|1      risk sets have higher means (default 1)\n"
    "  --missing-threshold F  probability that fixes a genotype (default 0.9)\n"
    "\n"
    "  --out PREFIX           file prefix (default study)\n"
    "  --help                 show this text\n";

namespace {

constexpr int kMaxIndividuals = 1 << 24;  // the options file passes numbers through a float
// Numbers a data line may hold in a simulated study (tovik itself has no such
// bound; PLINK and VCF studies of a few thousand SNPs are for reading tests).
constexpr int kMaxColumns = 5000;
// SNPs of a panel streamed to PLINK (--ld): a .bim line each.
constexpr int kMaxPanelSnps = 100000000;

[[noreturn]] void fail(const std::string& message) { throw Error{message}; }

long long parse_integer(const std::string& name, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi) {
        std::ostringstream msg;
        msg << name << " needs a whole number " << lo << " .. " << hi << ", not '" << text << "'";
        fail(msg.str());
    }
    return v;
}

double parse_real(const std::string& name, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        fail(name + " needs a number, not '" + text + "'");
    return v;
}

double parse_real(const std::string& name, const std::string& text, double lo, double hi) {
    const double v = parse_real(name, text);
    if (v < lo || v > hi) {
        std::ostringstream msg;
        msg << name << " must lie in " << lo << " .. " << hi << ", not " << text;
        fail(msg.str());
    }
    return v;
}

using forms::append_float;
using forms::append_int;

// A file written under a temporary name and renamed by commit(); removed
// when it is not committed.
class OutFile {
public:
    explicit OutFile(std::string path) : path_(std::move(path)), part_(path_ + ".part") {
        f_ = std::fopen(part_.c_str(), "wb");
        if (!f_) failed();
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile() {
        if (f_) std::fclose(f_);
        if (!committed_) std::remove(part_.c_str());
    }
    void write(const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, f_) != size) failed();
    }
    void write(const std::string& s) { write(s.data(), s.size()); }
    void commit() {
        std::FILE* f = f_;
        f_ = nullptr;
        if (std::fclose(f) != 0 || std::rename(part_.c_str(), path_.c_str()) != 0) failed();
        committed_ = true;
    }

private:
    [[noreturn]] void failed() const { fail("cannot write '" + path_ + "': " + std::strerror(errno)); }
    std::string path_, part_;
    std::FILE* f_ = nullptr;
    bool committed_ = false;
};

void write_file(const std::string& path, const std::string& content) {
    OutFile f(path);
    f.write(content);
    f.commit();
}

// Whether the form carries the missing genotypes' probabilities (PLINK
// cannot), so that options line 27 turns the missing-genotype file on.
bool carries_probabilities(const Config& c) {
    return c.missing_rate > 0 && c.missing_file && c.format != Format::Plink;
}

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

}  // namespace

bool Condition::met(int genotype, float factor) const {
    static constexpr unsigned kMasks[8] = {0, 0b0010, 0b0100, 0b1000, 0b1110, 0b0110, 0b1100, 0b1010};
    switch (kind) {
        case Kind::Genotype: return genotype >= 1 && genotype <= 3 && ((kMasks[mask] >> genotype) & 1u);
        case Kind::AtLeast: return factor >= threshold;
        case Kind::Above: return factor > threshold;
        case Kind::AtMost: return factor <= threshold;
        case Kind::Below: return factor < threshold;
    }
    return false;
}

std::vector<Condition> parse_plant(const std::string& text, int snps, int factors) {
    std::vector<Condition> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        auto bad = [&](const std::string& why) {
            fail("--plant: condition '" + item + "' " + why +
                 " (write snpK=MASK with MASK 1..7, or envK>T, envK>=T, envK<T, envK<=T)");
        };
        Condition c;
        std::size_t k = 3;
        int limit = 0;
        if (item.rfind("snp", 0) == 0) {
            k = 3;
            limit = snps;
            c.kind = Condition::Kind::Genotype;
        } else if (item.rfind("env", 0) == 0) {
            k = 3;
            limit = factors;
        } else {
            bad("names neither a SNP nor a factor");
        }
        std::size_t digits = k;
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9') ++digits;
        if (digits == k || digits - k > 7) bad("has no index");
        c.index = std::atoi(item.substr(k, digits - k).c_str());
        if (c.index >= limit) {
            std::ostringstream msg;
            msg << "names " << (item[0] == 's' ? "SNP " : "factor ") << c.index << ", but the study has "
                << limit << (item[0] == 's' ? " SNPs" : " factors");
            bad(msg.str());
        }
        std::string_view op;
        std::string value;
        for (std::string_view o : {">=", "<=", ">", "<", "="}) {
            if (std::string_view(item).substr(digits, o.size()) == o) {
                op = o;
                value = item.substr(digits + op.size());
                break;
            }
        }
        if (op.empty() || value.empty()) bad("has no comparison and value");
        if (item[0] == 's') {
            if (op != "=") bad("compares a SNP with '" + std::string(op) + "'");
            if (value.size() != 1 || value[0] < '1' || value[0] > '7') bad("has a mask other than 1 .. 7");
            c.mask = value[0] - '0';
        } else {
            if (op == "=") bad("compares a factor with '='");
            char* e = nullptr;
            const double t = std::strtod(value.c_str(), &e);
            if (e != value.c_str() + value.size() || !std::isfinite(t)) bad("has a threshold that is no number");
            c.threshold = static_cast<float>(t);
            c.kind = op == ">=" ? Condition::Kind::AtLeast
                     : op == ">" ? Condition::Kind::Above
                     : op == "<=" ? Condition::Kind::AtMost
                                  : Condition::Kind::Below;
        }
        out.push_back(c);
        if (end == text.size()) break;
        if (pos == text.size()) fail("--plant: '" + text + "' ends with a comma");
    }
    return out;
}

Config parse_arguments(const std::vector<std::string>& args, bool& help) {
    Config c;
    help = false;
    bool shift_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool has_value = false;
        if (name.rfind("--", 0) != 0) fail("unexpected argument '" + name + "' (try --help)");
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        auto flag = [&] {
            if (has_value) fail(name + " takes no value");
        };
        auto next = [&]() -> const std::string& {
            if (!has_value) {
                if (i + 1 >= args.size()) fail(name + " needs a value");
                value = args[++i];
                has_value = true;
            }
            return value;
        };
        auto count = [&](long long lo, long long hi) { return static_cast<int>(parse_integer(name, next(), lo, hi)); };

        if (name == "--help") { flag(); help = true; }
        else if (name == "--format") {
            const std::string& v = next();
            if (v == "text") c.format = Format::Text;
            else if (v == "plink") c.format = Format::Plink;
            else if (v == "vcf") c.format = Format::Vcf;
            else fail("--format needs text, plink or vcf, not '" + v + "'");
        }
        else if (name == "--binary") { flag(); c.binary = true; }
        else if (name == "--no-gtp") { flag(); c.missing_file = false; }
        else if (name == "--individuals") c.individuals = count(1, kMaxIndividuals);
        else if (name == "--snps") c.snps = count(0, kMaxPanelSnps);
        else if (name == "--factors") c.factors = count(0, kMaxColumns);
        else if (name == "--covariates") c.covariates = count(0, kMaxColumns);
        else if (name == "--maf") c.maf = parse_real(name, next(), 0, 1);
        else if (name == "--ld") c.ld = parse_real(name, next(), 0, 1);
        else if (name == "--block-length") c.block_length = count(1, kMaxPanelSnps);
        else if (name == "--missing-rate") c.missing_rate = parse_real(name, next(), 0, 0.99);
        else if (name == "--plant") c.plant = next();
        else if (name == "--shift") {
            c.shift = parse_real(name, next());
            shift_given = true;
        }
        else if (name == "--base") c.base = parse_real(name, next());
        else if (name == "--base-risk") c.base_risk = parse_real(name, next(), 0, 1);
        else if (name == "--noise-sd") c.noise_sd = parse_real(name, next(), 0, 1e6);
        else if (name == "--covariate-effect") c.covariate_effect = parse_real(name, next());
        else if (name == "--factor-range") {
            const std::string& v = next();
            const auto colon = v.find(':');
            if (colon == std::string::npos) fail("--factor-range needs LO:HI, not '" + v + "'");
            c.factor_low = parse_real(name, v.substr(0, colon));
            c.factor_high = parse_real(name, v.substr(colon + 1));
            if (!(c.factor_low < c.factor_high)) fail("--factor-range " + v + " must have LO below HI");
        }
        else if (name == "--seed") c.seed = static_cast<std::uint32_t>(parse_integer(name, next(), 0, 4294967295LL));
        else if (name == "--runtime") c.runtime = count(0, kMaxIndividuals);
        else if (name == "--burnin") c.burnin = count(0, kMaxIndividuals);
        else if (name == "--sample-rate") c.sample_rate = count(1, kMaxIndividuals);
        else if (name == "--print") c.print = count(0, 3);
        else if (name == "--mean-update-ratio") c.mean_update_ratio = count(0, 100000);
        else if (name == "--max-risksets") c.max_risksets = count(1, 14);
        else if (name == "--max-active") c.max_active = count(1, kMaxColumns);
        else if (name == "--permutations") c.permutations = count(0, 100000);
        else if (name == "--higher-mean") c.higher_mean = count(0, 1);
        else if (name == "--missing-threshold") c.missing_threshold = parse_real(name, next());
        else if (name == "--out") {
            c.out = next();
            if (c.out.empty()) fail("--out needs a non-empty prefix");
        }
        else fail("unknown option '" + name + "' (try --help)");
    }
    if (help) return c;

    const int P = c.snps + c.factors;
    if (P < 1) fail("the study needs at least one SNP or factor (--snps, --factors)");
    // A panel streamed to PLINK has no data line, and a larger one is
    // meant for a sampler without a cap on the number of condition sets.
    const bool panel = c.format == Format::Plink && c.ld >= 0;
    if (!panel && P + c.covariates + 1 > kMaxColumns) {
        std::ostringstream msg;
        msg << "a data line would hold " << P + c.covariates + 1 << " numbers; the simulator writes at most " << kMaxColumns
            << " (--snps, --factors, --covariates; a larger panel: --format plink --ld R)";
        fail(msg.str());
    }
    if (c.max_active > P) {
        std::ostringstream msg;
        msg << "--max-active " << c.max_active << " is above the number of SNPs plus factors, " << P;
        fail(msg.str());
    }
    if (P + c.covariates + 1 <= kMaxColumns && exact_binom(P, c.max_active) < 0) {
        std::ostringstream msg;
        msg << "--max-active " << c.max_active << " gives more than 2^31 - 1 sets of conditions out of " << P
            << " parameters";
        fail(msg.str());
    }
    c.conditions = parse_plant(c.plant, c.snps, c.factors);
    if (c.binary && !shift_given) c.shift = 0.3;
    if (c.binary) {
        const double risk = c.base_risk + (c.conditions.empty() ? 0.0 : c.shift);
        if (risk < 0 || risk > 1) {
            std::ostringstream msg;
            msg << "--base-risk " << c.base_risk << " plus --shift " << c.shift << " gives the risk " << risk
                << " in the planted set, outside 0 .. 1";
            fail(msg.str());
        }
    }
    return c;
}

namespace {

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
// SNP s is genotype(s); whether it is in the planted set.
template <typename Genotype>
bool draw_individual(const Config& c, Rng& rg, forms::Draws& d, std::size_t i, Genotype genotype) {
    const float lo = static_cast<float>(c.factor_low), hi = static_cast<float>(c.factor_high);
    float* factor = d.factor.data() + i * d.factors;
    float* cov = d.covariate.data() + i * d.covariates;
    for (std::size_t e = 0; e < d.factors; ++e) factor[e] = FRandom(rg, lo, hi);
    for (std::size_t a = 0; a < d.covariates; ++a) cov[a] = static_cast<float>(random_normal(rg, 0.0, 1.0));

    bool in = !c.conditions.empty();
    for (const Condition& k : c.conditions) {
        const bool met = k.kind == Condition::Kind::Genotype
                             ? k.met(genotype(static_cast<std::size_t>(k.index)), 0.0f)
                             : k.met(0, factor[static_cast<std::size_t>(k.index)]);
        if (!met) { in = false; break; }
    }
    if (c.binary) {
        const double p = c.base_risk + (in ? c.shift : 0.0);
        d.trait[i] = FRandom(rg, 0.0f, 1.0f) < static_cast<float>(p) ? 1.0f : 0.0f;
    } else {
        double mu = c.base + (in ? c.shift : 0.0);
        for (std::size_t a = 0; a < d.covariates; ++a) mu += c.covariate_effect * cov[a];
        d.trait[i] = static_cast<float>(random_normal(rg, mu, c.noise_sd));
    }
    return in;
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
                d.missing.push_back(missing_cell(i, s, codes[i], [&](int lo, int hi) { return calls.integer(lo, hi); }));
        }
    }
    // The missing-genotype file by individual, then SNP.
    std::sort(d.missing.begin(), d.missing.end(),
              [](const forms::Draws::Missing& x, const forms::Draws::Missing& y) {
                  return x.i != y.i ? x.i < y.i : x.s < y.s;
              });
    Rng rg = individuals_generator(c);
    for (std::size_t i = 0; i < n; ++i)
        study.planted += draw_individual(c, rg, d, i, [&](std::size_t s) { return truth[i * S + s]; });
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
        study.planted += draw_individual(c, rg, d, i, [&](std::size_t s) { return g[s]; });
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
        case Format::Vcf:
            study.vcf = forms::vcf(d);
            break;
    }
    if (c.format != Format::Text) write_tables(d, study);
    study.options = options_file(c);
    return study;
}

Study write_plink_panel(const Config& c, std::vector<std::string>& written) {
    forms::Draws d = empty_draws(c);
    Study study;
    const std::size_t n = d.n, S = d.snps;
    HaplotypePanel panel(c.seed, c.individuals, c.maf, c.ld, c.block_length);
    MissingCalls calls(c.seed, c.missing_rate);
    // The true codes of the SNPs the planted set names.
    std::unordered_map<std::size_t, std::vector<std::uint8_t>> planted;
    for (const Condition& k : c.conditions)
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
        study.planted += draw_individual(c, rg, d, i, [&](std::size_t s) { return planted.at(s)[i]; });
    study.fam = forms::plink_fam(d);
    write_tables(d, study);
    study.options = options_file(c);
    bed.commit();
    bim.commit();
    written.push_back(c.out + ".bed");
    written.push_back(c.out + ".bim");
    return study;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        bool help = false;
        const Config c = parse_arguments(args, help);
        if (help) {
            out << kUsage;
            return 0;
        }
        std::vector<std::string> written;
        const bool streamed = c.format == Format::Plink && c.ld >= 0;
        const Study study = streamed ? write_plink_panel(c, written) : generate(c);
        auto write = [&](const char* suffix, const std::string& content) {
            write_file(c.out + suffix, content);
            written.push_back(c.out + suffix);
        };
        write(".opt", study.options);
        // Long options come before the classic arguments.
        std::string command = "tovik ";
        const std::string options = " -o " + c.out + ".opt";
        if (c.format == Format::Text) {
            write(".dat", study.data);
            const bool gtp = carries_probabilities(c);
            if (gtp) write(".gtp", study.missing);
            command += options.substr(1) + (gtp ? " -m " + c.out + ".gtp " : " ") + c.out + ".dat";
        } else {
            if (c.format == Format::Plink) {
                if (!streamed) {
                    write(".bed", study.bed);
                    write(".bim", study.bim);
                }
                write(".fam", study.fam);
                command += "--bfile " + c.out;
            } else {
                write(".vcf", study.vcf);
                command += "--vcf " + c.out + ".vcf";
            }
            write(".pheno", study.pheno);
            command += " --pheno " + c.out + ".pheno";
            if (!study.env.empty()) {
                write(".env", study.env);
                command += " --env " + c.out + ".env";
            }
            if (!study.covar.empty()) {
                write(".covar", study.covar);
                command += " --covar " + c.out + ".covar";
            }
            command += options;
        }
        for (std::size_t k = 0; k < written.size(); ++k) out << (k ? " " : "") << written[k];
        out << ": " << c.individuals << " individuals, " << c.snps << " SNPs, " << c.factors << " factors, "
            << c.covariates << " covariates, " << (c.binary ? "binary" : "quantitative") << " trait; planted set '"
            << c.plant << "' holds " << study.planted << " individuals; " << study.missing_cells
            << " missing genotypes\n";
        out << "run: " << command << '\n';
        return 0;
    } catch (const Error& e) {
        err << "tovik-simulate: " << e.message << '\n';
        return 2;
    }
}

}  // namespace tovik::simulate
