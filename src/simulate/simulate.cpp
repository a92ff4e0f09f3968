/*
 * Turns the command line into a checked Config, has the study drawn from it and writes the result
 * to files. Control starts in run, which calls parse_arguments; that reads the options in one
 * pass, checks their combinations afterwards and has parse_plant read the condition texts. The
 * Config then goes to generate or write_plink_panel, and run writes the texts that come back and
 * prints a summary with a matching tovik command. Bad input throws Error through fail, which run
 * turns into a message and status 2. Condition::met is the test by which the drawing code decides
 * who is in a planted set.
 */
#include "simulate/simulate.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string_view>

#include "simulate/out_file.hpp"
#include "util/sampling.hpp"

namespace tovik::simulate {

// Printed as it stands by run, so it ends with its own newline. The default plant and the two
// default shifts named here are set in parse_arguments and have to be changed in both places.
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
    "  --plant CONDITIONS     a planted risk set, e.g. \"snp0=5,env1>2.5\": SNP masks\n"
    "                         1|2|3 (that genotype), 4 (all), 5 (1,2), 6 (2,3), 7 (1,3)\n"
    "                         and factor bounds > >= < <=; \"\" plants none (default snp0=3).\n"
    "                         Repeat it for several sets: for an individual in more\n"
    "                         than one, the shifts add (a risk is capped at 1)\n"
    "  --shift F              trait mean shift in the set (default 1), or risk\n"
    "                         increase for a binary trait (default 0.3); with several\n"
    "                         --plant, each takes the --shift that follows it\n"
    "  --base F               trait mean outside the set (default 10)\n"
    "  --base-risk F          risk outside the set, binary trait (default 0.2)\n"
    "  --noise-sd F           residual standard deviation (default 1)\n"
    "  --covariate-effect F   trait change per unit of every covariate (default 0.5)\n"
    "  --covariate-logit F    binary trait: change of the risk's logit per unit of\n"
    "                         every covariate (default 0)\n"
    "  --stratify K:FP:FN     SNP K's allele frequency is FP where covariate 0 is\n"
    "                         above 0 and FN elsewhere (population stratification)\n"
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

// 2^24 = 16777216 is the end of the range in which a float holds each whole number exactly;
// 16777217 would come out as 16777216. The sweep counts --runtime, --burnin and --sample-rate
// share this bound because options_file passes them through the same float.
constexpr int kMaxIndividuals = 1 << 24;  // the options file passes numbers through a float
// Numbers a data line may hold in a simulated study (tovik itself has no such
// bound; PLINK and VCF studies of a few thousand SNPs are for reading tests).
constexpr int kMaxColumns = 5000;
// SNPs of a panel streamed to PLINK (--ld): a .bim line each.
constexpr int kMaxPanelSnps = 100000000;

// Does not return, so a check that calls it needs no else branch: the code after the check runs on
// accepted input.
[[noreturn]] void fail(const std::string& message) { throw Error{message}; }

// Both bounds are inclusive. from_chars takes a minus sign but no plus sign and no leading space,
// and it does not depend on the locale.
long long parse_integer(const std::string& name, const std::string& text, long long lo, long long hi) {
    long long v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    // The comparison of p with end refuses trailing text: "1e3" stops at the 'e' with v = 1 and
    // would otherwise pass as 1. A number too large for long long is caught by ec, not by the
    // range test.
    if (text.empty() || ec != std::errc() || p != end || v < lo || v > hi) {
        std::ostringstream msg;
        msg << name << " needs a whole number " << lo << " .. " << hi << ", not '" << text << "'";
        fail(msg.str());
    }
    return v;
}

double parse_real(const std::string& name, const std::string& text) {
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" in full, hence the isfinite test. Without the end test
    // "0.3x" would pass as 0.3.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        fail(name + " needs a number, not '" + text + "'");
    return v;
}

double parse_real(const std::string& name, const std::string& text, double lo, double hi) {
    // The other overload has already refused NaN, which would slip through both comparisons below
    // since each is false for it.
    const double v = parse_real(name, text);
    if (v < lo || v > hi) {
        std::ostringstream msg;
        msg << name << " must lie in " << lo << " .. " << hi << ", not " << text;
        fail(msg.str());
    }
    return v;
}

}  // namespace

// A condition looks at one of the two arguments, chosen by its kind; draw_individual passes 0 for
// the other one.
bool Condition::met(int genotype, float factor) const {
    // Indexed by mask; bit g is set when genotype code g satisfies the condition. Mask 5 is
    // 0b0110: code 2 gives (0b0110 >> 2) & 1 = 1 and is met, code 3 gives 0 and is not. Entry 0
    // accepts nothing, and the mask has to stay in 0 .. 7, which parse_plant ensures.
    static constexpr unsigned kMasks[8] = {0, 0b0010, 0b0100, 0b1000, 0b1110, 0b0110, 0b1100, 0b1010};
    switch (kind) {
        // The range test comes before the shift and makes code 0, a missing genotype, fail under
        // any mask.
        case Kind::Genotype: return genotype >= 1 && genotype <= 3 && ((kMasks[mask] >> genotype) & 1u);
        case Kind::AtLeast: return factor >= threshold;
        case Kind::Above: return factor > threshold;
        case Kind::AtMost: return factor <= threshold;
        case Kind::Below: return factor < threshold;
    }
    return false;
}

// The conditions are returned in the order written and all have to hold together. An empty text
// skips the loop and gives an empty list, which draw_individual treats as a set that holds nobody,
// not everybody.
std::vector<Condition> parse_plant(const std::string& text, int snps, int factors) {
    std::vector<Condition> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Cuts out one item per pass. In "snp0=5,env1>2.5" the first comma is at 6, so the first
        // item is "snp0=5" and pos becomes 7; the second search finds no comma, so end becomes the
        // text length, 15. An empty item, as in ",snp0=3", is refused by the prefix test below.
        std::size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        pos = end + 1;
        // Throws through fail, so each check below can go on as if its condition held. It captures
        // item by reference and is rebuilt for each item.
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
        // Finds the end of the index; the comparison operator has to start right there.
        std::size_t digits = k;
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9') ++digits;
        // At most seven digits keep the atoi below within int: the largest index it can see is
        // 9999999.
        if (digits == k || digits - k > 7) bad("has no index");
        c.index = std::atoi(item.substr(k, digits - k).c_str());
        // Indices count from 0, so with 10 SNPs snp9 is the last. With a limit of 0 any index is
        // refused.
        if (c.index >= limit) {
            std::ostringstream msg;
            msg << "names " << (item[0] == 's' ? "SNP " : "factor ") << c.index << ", but the study has " << limit
                << (item[0] == 's' ? " SNPs" : " factors");
            bad(msg.str());
        }
        std::string_view op;
        std::string value;
        // The two-character operators have to come first: if ">" were tried before ">=", "env0>=2"
        // would be read as ">" with the value "=2". digits is at most the item's length, so substr
        // cannot throw here, and an item that ends after its index matches no operator.
        for (std::string_view o : {">=", "<=", ">", "<", "="}) {
            if (std::string_view(item).substr(digits, o.size()) == o) {
                op = o;
                value = item.substr(digits + op.size());
                break;
            }
        }
        if (op.empty() || value.empty()) bad("has no comparison and value");
        // The first letter is enough to tell the two forms apart, because the prefix test has let
        // through just "snp" and "env".
        if (item[0] == 's') {
            if (op != "=") bad("compares a SNP with '" + std::string(op) + "'");
            if (value.size() != 1 || value[0] < '1' || value[0] > '7') bad("has a mask other than 1 .. 7");
            c.mask = value[0] - '0';
        } else {
            if (op == "=") bad("compares a factor with '='");
            char* e = nullptr;
            const double t = std::strtod(value.c_str(), &e);
            if (e != value.c_str() + value.size() || !std::isfinite(t)) bad("has a threshold that is no number");
            // Narrowed to float because the factors are drawn as floats, so met compares two
            // values of the same precision.
            c.threshold = static_cast<float>(t);
            // The last branch stands for "<": "=" was refused above and the other three operators
            // are named.
            c.kind = op == ">="   ? Condition::Kind::AtLeast
                     : op == ">"  ? Condition::Kind::Above
                     : op == "<=" ? Condition::Kind::AtMost
                                  : Condition::Kind::Below;
        }
        out.push_back(c);
        // The last item ends here, with pos one past the text. If a comma was the last character,
        // end is before the end of the text and pos equals its length: "snp0=3," has length 7, end
        // 6 and pos 7. The loop would then stop and accept the text, so the next line refuses it.
        if (end == text.size()) break;
        if (pos == text.size()) fail("--plant: '" + text + "' ends with a comma");
    }
    return out;
}

// Checks that involve several options wait until the loop is over, because options may come in any
// order. A repeated option replaces its earlier value, except --plant, which adds a set. The
// arguments must not include the program's name, since a first word without "--" is refused.
Config parse_arguments(const std::vector<std::string>& args, bool& help) {
    Config c;
    help = false;
    std::vector<std::string> plants;            // --plant texts in order
    // Kept the same length as plants, entry k belonging to plant k; an empty entry means that no
    // --shift followed and the default applies.
    std::vector<std::optional<double>> shifts;  // the --shift after each
    std::optional<double> leading_shift;        // a --shift before the first --plant
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool has_value = false;
        if (name.rfind("--", 0) != 0) fail("unexpected argument '" + name + "' (try --help)");
        // Splits at the first '=' so that the value may hold more of them: "--plant=snp0=3" gives
        // the name --plant and the value "snp0=3".
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            has_value = true;
        }
        auto flag = [&] {
            if (has_value) fail(name + " takes no value");
        };
        // Takes the value after '=' or else the following argument, whatever it looks like, so a
        // negative number needs no special form. Setting has_value makes a second call return the
        // same value instead of consuming another argument. The reference is good until the end of
        // this pass of the loop.
        auto next = [&]() -> const std::string& {
            if (!has_value) {
                if (i + 1 >= args.size()) fail(name + " needs a value");
                value = args[++i];
                has_value = true;
            }
            return value;
        };
        // The cast to int loses nothing as long as the bounds passed fit in an int, which holds
        // for the calls below; --seed reaches 4294967295 and therefore calls parse_integer itself.
        auto count = [&](long long lo, long long hi) { return static_cast<int>(parse_integer(name, next(), lo, hi)); };

        if (name == "--help") {
            flag();
            // The loop goes on after this, so a bad option later on the line is still an error.
            help = true;
        } else if (name == "--format") {
            const std::string& v = next();
            if (v == "text") c.format = Format::Text;
            else if (v == "plink") c.format = Format::Plink;
            else if (v == "vcf") c.format = Format::Vcf;
            else fail("--format needs text, plink or vcf, not '" + v + "'");
        } else if (name == "--binary") {
            flag();
            c.binary = true;
        } else if (name == "--no-gtp") {
            flag();
            c.missing_file = false;
        } else if (name == "--individuals") c.individuals = count(1, kMaxIndividuals);
        else if (name == "--snps") c.snps = count(0, kMaxPanelSnps);
        else if (name == "--factors") c.factors = count(0, kMaxColumns);
        else if (name == "--covariates") c.covariates = count(0, kMaxColumns);
        else if (name == "--maf") c.maf = parse_real(name, next(), 0, 1);
        else if (name == "--ld") c.ld = parse_real(name, next(), 0, 1);
        else if (name == "--block-length") c.block_length = count(1, kMaxPanelSnps);
        else if (name == "--missing-rate") c.missing_rate = parse_real(name, next(), 0, 0.99);
        else if (name == "--plant") {
            plants.push_back(next());
            shifts.emplace_back();
        } else if (name == "--shift") {
            // The set the shift follows; before any --plant, the first.
            const double v = parse_real(name, next());
            // In "--plant A --shift 2 --plant B" the shift goes to A and B keeps an empty entry.
            // Before any --plant there is no entry to fill, so the value waits until the number of
            // sets is known.
            if (shifts.empty()) leading_shift = v;
            else shifts.back() = v;
        } else if (name == "--base") c.base = parse_real(name, next());
        else if (name == "--base-risk") c.base_risk = parse_real(name, next(), 0, 1);
        else if (name == "--noise-sd") c.noise_sd = parse_real(name, next(), 0, 1e6);
        else if (name == "--covariate-effect") c.covariate_effect = parse_real(name, next());
        else if (name == "--covariate-logit") c.covariate_logit = parse_real(name, next());
        else if (name == "--stratify") {
            const std::string& v = next();
            // When the first colon is missing b is npos as well, so one test covers both. For
            // "3:0.5:0.1" a is 1 and b is 5, which gives "3", "0.5" and "0.1"; a third colon would
            // stay in the last part and fail as a number.
            const auto a = v.find(':'), b = a == std::string::npos ? a : v.find(':', a + 1);
            if (b == std::string::npos) fail("--stratify needs SNP:F_POS:F_NEG, not '" + v + "'");
            c.stratified = static_cast<int>(parse_integer(name, v.substr(0, a), 0, kMaxColumns - 1));
            c.stratified_pos = parse_real(name, v.substr(a + 1, b - a - 1), 0, 1);
            c.stratified_neg = parse_real(name, v.substr(b + 1), 0, 1);
        } else if (name == "--factor-range") {
            const std::string& v = next();
            const auto colon = v.find(':');
            if (colon == std::string::npos) fail("--factor-range needs LO:HI, not '" + v + "'");
            c.factor_low = parse_real(name, v.substr(0, colon));
            c.factor_high = parse_real(name, v.substr(colon + 1));
            if (!(c.factor_low < c.factor_high)) fail("--factor-range " + v + " must have LO below HI");
        } else if (name == "--seed") c.seed = static_cast<std::uint32_t>(parse_integer(name, next(), 0, 4294967295LL));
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
        } else fail("unknown option '" + name + "' (try --help)");
    }
    // Returns before the checks on combinations, so help is shown even for settings that do not
    // fit together. The Config has no plants at this point and is not fit for drawing.
    if (help) return c;

    // Cannot overflow an int: the two counts are at most 100000000 and 5000.
    const int P = c.snps + c.factors;
    if (P < 1) fail("the study needs at least one SNP or factor (--snps, --factors)");
    // A panel streamed to PLINK has no data line, and a larger one is
    // meant for a sampler without a cap on the number of condition sets.
    const bool panel = c.format == Format::Plink && c.ld >= 0;
    // The 1 is the trait. With 2 factors and no covariates 4997 SNPs make 5000 numbers and pass,
    // while 4998 are refused. The bound also holds for VCF and for PLINK without --ld, where
    // generate keeps all genotypes in memory.
    if (!panel && P + c.covariates + 1 > kMaxColumns) {
        std::ostringstream msg;
        msg << "a data line would hold " << P + c.covariates + 1 << " numbers; the simulator writes at most "
            << kMaxColumns << " (--snps, --factors, --covariates; a larger panel: --format plink --ld R)";
        fail(msg.str());
    }
    // A set cannot hold more conditions than there are parameters. The default of 2 fails here
    // too: --snps 1 --factors 0 needs --max-active 1.
    if (c.max_active > P) {
        std::ostringstream msg;
        msg << "--max-active " << c.max_active << " is above the number of SNPs plus factors, " << P;
        fail(msg.str());
    }
    // A negative result is taken to mean that the count does not fit. Of 1000 parameters, 3 can be
    // chosen in 166167000 ways, which fits, but 4 in about 41 billion. The size test comes first
    // so that a larger streamed panel skips the check.
    if (P + c.covariates + 1 <= kMaxColumns && exact_binom(P, c.max_active) < 0) {
        std::ostringstream msg;
        msg << "--max-active " << c.max_active << " gives more than 2^31 - 1 sets of conditions out of " << P
            << " parameters";
        fail(msg.str());
    }
    // draw_unlinked uses this number to index an individual's row of genotypes, so one past the
    // end would write outside the row. It can be checked no earlier, as --snps may follow
    // --stratify.
    if (c.stratified >= c.snps) {
        std::ostringstream msg;
        msg << "--stratify names SNP " << c.stratified << ", but the study has " << c.snps << " SNPs";
        fail(msg.str());
    }
    // draw_individual reads the individual's first covariate to pick the frequency.
    if (c.stratified >= 0 && c.covariates < 1) fail("--stratify follows covariate 0: give --covariates 1 or more");
    // The linked drawing passes no stratified genotype to draw_individual, so the option would
    // have no effect there.
    if (c.stratified >= 0 && c.ld >= 0) fail("--stratify draws unlinked SNPs: it cannot be given with --ld");
    // Tests for the absence of --plant, not for an empty text: --plant "" adds an entry and so
    // keeps the default set away. With --snps 0 the default names a SNP that does not exist and
    // parse_plant refuses it, so such a study has to give its own --plant.
    if (plants.empty()) {
        plants.push_back("snp0=3");
        shifts.emplace_back();
    }
    // Has to come after the default set is added, since shifts[0] exists from then on and a lone
    // --shift applies to that set.
    if (leading_shift) {
        if (plants.size() > 1)
            fail("--shift comes before the first of several --plant options: give each --plant's --shift after it");
        // A shift given after the set wins: "--shift 2 --plant A --shift 3" keeps 3.
        if (!shifts[0]) shifts[0] = leading_shift;
    }
    for (std::size_t k = 0; k < plants.size(); ++k) {
        Plant p;
        p.text = plants[k];
        // Parsed here and not in the loop because the indices are checked against the final
        // numbers of SNPs and factors.
        p.conditions = parse_plant(p.text, c.snps, c.factors);
        // The default depends on --binary, which may come after the --plant it affects.
        p.shift = shifts[k].value_or(c.binary ? 0.3 : 1.0);
        // A set without conditions holds nobody, so its shift does not count. Each set is checked
        // alone: a base risk of 0.2 with a shift of 0.9 gives 1.1 and is refused, while sums over
        // several sets are clamped in draw_individual.
        const double risk = c.base_risk + (p.conditions.empty() ? 0.0 : p.shift);
        if (c.binary && (risk < 0 || risk > 1)) {
            std::ostringstream msg;
            msg << "--base-risk " << c.base_risk << " plus --shift " << p.shift << " gives the risk " << risk
                << " in the planted set" << (plants.size() > 1 ? " '" + p.text + "'" : "") << ", outside 0 .. 1";
            fail(msg.str());
        }
        c.plants.push_back(std::move(p));
    }
    return c;
}

// Returns 0 when the files are written or the help is shown and 2 after an Error; an exception of
// another type passes through to the caller.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        bool help = false;
        const Config c = parse_arguments(args, help);
        if (help) {
            out << kUsage;
            return 0;
        }
        std::vector<std::string> written;
        // Has to be the same test as the one for panel in parse_arguments: that one lifts the
        // bound on columns because the genotypes are streamed, and generate would hold them all in
        // memory.
        const bool streamed = c.format == Format::Plink && c.ld >= 0;
        const Study study = streamed ? write_plink_panel(c, written) : generate(c);
        // Records a name once write_file has returned, so the summary lists the files in the order
        // they were written. A streamed panel has already put its .bed and .bim names in the list.
        auto write = [&](const char* suffix, const std::string& content) {
            write_file(c.out + suffix, content);
            written.push_back(c.out + suffix);
        };
        write(".opt", study.options);
        // Long options come before the classic arguments.
        std::string command = "tovik ";
        // The leading space suits the end of the command in the PLINK and VCF forms. The text form
        // puts the options first, where command already ends in a space, so it drops this one with
        // substr(1): "tovik -o study.opt study.dat".
        const std::string options = " -o " + c.out + ".opt";
        if (c.format == Format::Text) {
            write(".dat", study.data);
            // options_file sets its missing-genotype line by the same function, so that line, the
            // .gtp file and the -m option agree.
            const bool gtp = carries_probabilities(c);
            if (gtp) write(".gtp", study.missing);
            command += options.substr(1) + (gtp ? " -m " + c.out + ".gtp " : " ") + c.out + ".dat";
        } else {
            if (c.format == Format::Plink) {
                // After streaming both files are on disk and the two strings are empty; writing
                // them here would replace the panel with empty files.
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
            // write_tables leaves this text empty when there are no factors, and then neither the
            // file nor its option appears. The covariates below work the same way.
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
            << c.covariates << " covariates, " << (c.binary ? "binary" : "quantitative") << " trait; ";
        // parse_arguments leaves at least one set, so the other branch means two or more. For
        // --plant "" this reports a set '' that holds 0 individuals.
        if (c.plants.size() == 1) {
            out << "planted set '" << c.plants[0].text << "' holds " << study.planted << " individuals; ";
        } else {
            out << "planted sets";
            for (std::size_t k = 0; k < c.plants.size(); ++k) out << (k ? ", '" : " '") << c.plants[k].text << "'";
            out << " hold";
            // Same order as the texts above. Overlapping sets count an individual once each: sets
            // of 30 and 20 that share 5 print "30, 20" and then 45 in one or more.
            for (std::size_t k = 0; k < c.plants.size(); ++k) out << (k ? ", " : " ") << study.planted_by_set[k];
            out << " individuals (" << study.planted << " in one or more); ";
        }
        out << study.missing_cells << " missing genotypes\n";
        out << "run: " << command << '\n';
        return 0;
    } catch (const Error& e) {
        err << "tovik-simulate: " << e.message << '\n';
        return 2;
    }
}

}  // namespace tovik::simulate
