#include "app/command_line.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace tovik {

const char* const kUsage =
    "usage: tovik [LONG OPTIONS] [--] [-o OPTIONS] [-m MISSING] DATA...\n"
    "       tovik [LONG OPTIONS] --bfile PREFIX | --vcf FILE --pheno FILE [...]\n"
    "\n"
    "Samples risk-set models of a trait by a reversible-jump Markov chain.\n"
    "\n"
    "  -o OPTIONS   the 28-line options file (first argument only; default options.txt)\n"
    "  -m MISSING   the missing-genotype file (default missinggtprobs.txt)\n"
    "  DATA...      data files, one study each, run in the order given\n"
    "  --seed N     fix the generator's seed instead of the clock: 0 .. 4294967295, or\n"
    "               -2147483648 .. -1 for the same 32-bit pattern (as the header prints it)\n"
    "  --threads N  per-run streams, runs spread over N threads (0: every core);\n"
    "               the output is the same for every N\n"
    "  --chains C   C chains per run, pooled (per-run streams; default 1)\n"
    "  --permute trait|residuals|null-model\n"
    "               what a permutation run's trait is: the trait shuffled (default;\n"
    "               for study inputs with --covar: residuals for a quantitative\n"
    "               trait, null-model under the logistic model), the residuals of\n"
    "               the trait on the covariates shuffled, or a draw from the trait's\n"
    "               fit on the covariates (per-run streams)\n"
    "  --sampler classic|fast|informed\n"
    "               the chain: the classic record, or the fast sampler for large\n"
    "               panels, the same model on packed genotypes (per-run streams);\n"
    "               informed: the fast sampler with proposals weighted by the data.\n"
    "               The default depends on the inputs: informed for --bfile and\n"
    "               --vcf (per-run streams), classic for data files\n"
    "  --tempering R\n"
    "               R tempered replicas per chain of the fast sampler, at likelihood\n"
    "               powers 1, 1/2, 1/4, ...; only power 1 is read (default 1: none)\n"
    "  --model bernoulli|logistic\n"
    "               the model of a 0/1 trait: the risk sets' probabilities (default),\n"
    "               or logistic, logit P(case) = the set's intercept + the covariates'\n"
    "               terms, odds ratios adjusted for them (--sampler fast or informed;\n"
    "               the default for study inputs with --covar and a 0/1 trait)\n"
    "  --prior-only take the likelihood as constant, so that the chain samples\n"
    "               the prior (per-run streams)\n"
    "\n"
    "Study inputs (instead of data files; the counts come from the inputs):\n"
    "  --bfile PREFIX      PLINK binary genotypes PREFIX.bed/.bim/.fam\n"
    "  --vcf FILE          VCF or BCF genotypes (plain or bgzipped); needs --pheno\n"
    "  --gp                take VCF genotypes from FORMAT/GP (a cell without GP keeps its GT)\n"
    "  --id-delim C        VCF sample names are FID, C, IID: match the tables on FID and IID\n"
    "  --extract FILE      the SNPs named in FILE (one ID a line)\n"
    "  --snps ID,ID,...    these SNPs\n"
    "  --pheno FILE        the trait (FID IID table, with or without a header line);\n"
    "                      --pheno-name NAME picks a column, by name or number (1: the\n"
    "                      first after FID IID)\n"
    "  --env FILE          environmental factors; --env-name A,B,... picks columns\n"
    "  --covar FILE        covariates; --covar-name A,B,... picks columns (names or\n"
    "                      numbers, as --pheno-name)\n"
    "  --keep FILE         only the individuals of FILE (FID IID lines, as PLINK's)\n"
    "  --remove FILE       all but the individuals of FILE\n"
    "  --chr LIST          only SNPs on these chromosomes (such as 1,3-5,X)\n"
    "  --from-bp N, --to-bp N\n"
    "                      only SNPs at these positions or between (with --chr of one)\n"
    "  --mind X            drop individuals missing more than X of their genotypes\n"
    "  --geno X            drop SNPs missing more than X of their genotypes\n"
    "  --hwe P             drop SNPs of Hardy-Weinberg exact test p below P (in the\n"
    "                      controls of a 0/1 trait)\n"
    "  --maf X             drop SNPs of minor allele frequency below X\n"
    "                      (the filters run in PLINK's order: --keep, --remove, --chr,\n"
    "                      --mind, --geno, --hwe, --maf)\n"
    "  --trait quantitative|binary|auto\n"
    "                      how the trait is read (auto: 0/1, or 1/2 control/case with\n"
    "                      0 missing, is binary; anything else quantitative)\n"
    "  --binary            the same as --trait binary\n"
    "  --options FILE      the 28-line options file, read strictly: a value that is not a\n"
    "                      number is an error (default here: the settings' defaults;\n"
    "                      with data files it takes the place of -o)\n"
    "\n"
    "Settings and results:\n"
    "  --set NAME=VALUE    override one options line by name (see --list-settings)\n"
    "  --list-settings     list every setting: name, line, value, source, meaning (the\n"
    "                      defaults, or as the options and inputs given with it say)\n"
    "  --out PREFIX        write the results tables PREFIX.*.tsv and PREFIX.log\n"
    "  --report            also write PREFIX.html, a report to look at (with --out)\n"
    "  --progress          show progress on standard error even when it is no terminal\n"
    "  --quiet             no progress and no warnings, errors only\n"
    "\n"
    "Checkpoints (per-run streams):\n"
    "  --checkpoint FILE   keep the job's state in FILE, written every interval and on\n"
    "                      SIGTERM or SIGINT before the job ends\n"
    "  --checkpoint-every MINUTES\n"
    "                      the interval (default 10; a fraction of a minute is allowed)\n"
    "  --resume FILE       continue the job of the checkpoint FILE, writing the whole\n"
    "                      output again from the start\n"
    "\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "  --           end of tovik's own options\n";

namespace {
// A decimal integer in [lo, hi], or nothing.
std::optional<long long> parse_integer(const std::string& text, long long lo, long long hi) {
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    if (text.size() == i || text.size() - i > 10) return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    if (text[0] == '-') v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

std::uint32_t parse_seed(const std::string& text) {
    const auto v = parse_integer(text, -2147483648LL, 4294967295LL);
    if (!v) throw UsageError{"--seed needs a number -2147483648 .. 4294967295, not '" + text + "'"};
    return static_cast<std::uint32_t>(*v);
}

int parse_chains(const std::string& text) {
    const auto v = parse_integer(text, 1, 1000);
    if (!v) throw UsageError{"--chains needs a number of chains 1 .. 1000, not '" + text + "'"};
    return static_cast<int>(*v);
}

int parse_tempering(const std::string& text) {
    const auto v = parse_integer(text, 1, 16);
    if (!v) throw UsageError{"--tempering needs a number of replicas 1 .. 16, not '" + text + "'"};
    return static_cast<int>(*v);
}

double parse_minutes(const std::string& text) {
    char* end = nullptr;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v > 0.0) || v > 1e6)
        throw UsageError{"--checkpoint-every needs a number of minutes above 0 (such as 10 or 0.5), not '" + text + "'"};
    return v;
}

int parse_threads(const std::string& text) {
    const auto v = parse_integer(text, 0, 4096);
    if (!v) throw UsageError{"--threads needs a number of threads 0 .. 4096 (0: every core), not '" + text + "'"};
    return static_cast<int>(*v);
}

// A filter's threshold: a decimal number in [0, hi].
io::Threshold parse_threshold(const std::string& option, const std::string& text, double hi, const char* what) {
    char* end = nullptr;
    const double v = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > hi) {
        std::string range = hi == 1.0 ? "0 .. 1" : "0 .. 0.5";
        throw UsageError{option + " takes " + what + " " + range + ", not '" + text + "'"};
    }
    return {text, v};
}

std::int64_t parse_position(const std::string& option, const std::string& text) {
    const auto v = parse_integer(text, 0, 9999999999LL);
    if (!v) throw UsageError{option + " takes a base-pair position 0 .. 9999999999, not '" + text + "'"};
    return *v;
}

// The filters are PLINK's and read PLINK's files: study inputs only.
void check_filters(const CommandLine& cl) {
    const io::StudyFilters& f = cl.filters;
    const bool bp = f.from_bp >= 0 || f.to_bp >= 0;
    if (!cl.study_inputs() && (f.any() || bp)) {
        const char* option = !f.keep.empty() ? "--keep" : !f.remove.empty() ? "--remove" : f.region() ? "--chr"
                             : bp ? "--from-bp and --to-bp" : f.mind.given() ? "--mind" : f.geno.given() ? "--geno"
                             : f.hwe.given() ? "--hwe" : "--maf";
        throw UsageError{std::string(option) + " filters study inputs and needs --bfile or --vcf"};
    }
    const char* which = f.from_bp >= 0 ? "--from-bp" : "--to-bp";
    if (bp && !f.region()) throw UsageError{std::string(which) + " needs --chr with one chromosome"};
    if (bp && f.chromosomes.size() != 1)
        throw UsageError{std::string(which) + " needs --chr with one chromosome, not '" + f.chr + "'"};
    if (f.from_bp >= 0 && f.to_bp >= 0 && f.from_bp > f.to_bp)
        throw UsageError{"--from-bp " + f.from_text + " is past --to-bp " + f.to_text};
}

// The value of a long option given as "--name value" or "--name=value".
bool long_value(const std::vector<std::string>& args, std::size_t& i, const std::string& name, std::string& value) {
    const std::string& a = args[i];
    if (a == name) {
        if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
        value = args[++i];
        return true;
    }
    if (a.rfind(name + "=", 0) == 0) {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}
}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    cl.arguments = args;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help") cl.help = true;
        else if (a == "--version") cl.version = true;
        else if (a == "--gp") cl.gp = true;
        else if (a == "--binary") cl.binary = true;
        else if (a == "--list-settings") cl.list_settings = true;
        else if (a == "--report") cl.report = true;
        else if (a == "--progress") cl.progress = true;
        else if (a == "--quiet") cl.quiet = true;
        else if (a == "--prior-only") cl.prior_only = true;
        else if (std::string v; long_value(args, i, "--seed", v)) cl.seed = parse_seed(v);
        else if (long_value(args, i, "--threads", v)) cl.threads = parse_threads(v);
        else if (long_value(args, i, "--chains", v)) cl.chains = parse_chains(v);
        else if (long_value(args, i, "--tempering", v)) cl.tempering = parse_tempering(v);
        else if (long_value(args, i, "--bfile", v)) cl.bfile = v;
        else if (long_value(args, i, "--vcf", v)) cl.vcf = v;
        else if (long_value(args, i, "--id-delim", v)) {
            if (v.size() != 1) throw UsageError{"--id-delim takes one character (such as _), not '" + v + "'"};
            cl.id_delim = v[0];
        }
        else if (long_value(args, i, "--pheno", v)) cl.pheno = v;
        else if (long_value(args, i, "--pheno-name", v)) cl.pheno_name = v;
        else if (long_value(args, i, "--env", v)) cl.env = v;
        else if (long_value(args, i, "--env-name", v)) cl.env_names = v;
        else if (long_value(args, i, "--covar", v)) cl.covar = v;
        else if (long_value(args, i, "--covar-name", v)) cl.covar_names = v;
        else if (long_value(args, i, "--extract", v)) cl.extract = v;
        else if (long_value(args, i, "--snps", v)) cl.snps = v;
        else if (long_value(args, i, "--options", v)) cl.options = v;
        else if (long_value(args, i, "--keep", v)) {
            if (v.empty()) throw UsageError{"--keep needs a file name"};
            cl.filters.keep = v;
        }
        else if (long_value(args, i, "--remove", v)) {
            if (v.empty()) throw UsageError{"--remove needs a file name"};
            cl.filters.remove = v;
        }
        else if (long_value(args, i, "--chr", v)) {
            const std::string fault = io::parse_chromosome_list(v, cl.filters.chromosomes);
            if (!fault.empty()) throw UsageError{"--chr '" + v + "': " + fault};
            cl.filters.chr = v;
        }
        else if (long_value(args, i, "--from-bp", v)) {
            cl.filters.from_bp = parse_position("--from-bp", v);
            cl.filters.from_text = v;
        }
        else if (long_value(args, i, "--to-bp", v)) {
            cl.filters.to_bp = parse_position("--to-bp", v);
            cl.filters.to_text = v;
        }
        else if (long_value(args, i, "--mind", v)) cl.filters.mind = parse_threshold("--mind", v, 1.0, "a missing rate");
        else if (long_value(args, i, "--geno", v)) cl.filters.geno = parse_threshold("--geno", v, 1.0, "a missing rate");
        else if (long_value(args, i, "--hwe", v)) cl.filters.hwe = parse_threshold("--hwe", v, 1.0, "a p-value");
        else if (long_value(args, i, "--maf", v))
            cl.filters.maf = parse_threshold("--maf", v, 0.5, "a minor allele frequency");
        else if (long_value(args, i, "--set", v)) {
            if (v.find('=') == std::string::npos) throw UsageError{"--set needs NAME=VALUE, not '" + v + "'"};
            cl.sets.push_back(v);
        } else if (long_value(args, i, "--out", v)) {
            if (v.empty()) throw UsageError{"--out needs a prefix for the results files"};
            cl.out = v;
        }
        else if (long_value(args, i, "--checkpoint-every", v)) {
            cl.checkpoint_minutes = parse_minutes(v);
            cl.checkpoint_every_given = true;
        }
        else if (long_value(args, i, "--checkpoint", v)) {
            if (v.empty()) throw UsageError{"--checkpoint needs a file name"};
            cl.checkpoint = v;
        }
        else if (long_value(args, i, "--resume", v)) {
            if (v.empty()) throw UsageError{"--resume needs the name of a checkpoint file"};
            cl.resume = v;
        }
        else if (long_value(args, i, "--trait", v)) {
            if (v != "quantitative" && v != "binary" && v != "auto")
                throw UsageError{"--trait takes 'quantitative', 'binary' or 'auto', not '" + v + "'"};
            cl.trait = v;
        }
        else if (long_value(args, i, "--sampler", v)) {
            if (v != "classic" && v != "fast" && v != "informed")
                throw UsageError{"--sampler takes 'classic', 'fast' or 'informed', not '" + v + "'"};
            cl.sampler = v;
        }
        else if (long_value(args, i, "--model", v)) {
            if (v != "bernoulli" && v != "logistic")
                throw UsageError{"--model takes 'bernoulli' or 'logistic', not '" + v + "'"};
            cl.model = v;
        }
        else if (long_value(args, i, "--permute", v)) {
            if (v != "trait" && v != "residuals" && v != "null-model")
                throw UsageError{"--permute takes 'trait', 'residuals' or 'null-model', not '" + v + "'"};
            cl.permute = v;
        }
        else {
            throw UsageError{"unknown option '" + a + "' (try --help)"};
        }
    }
    cl.legacy.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    check_filters(cl);
    return cl;
}

LegacyArguments parse_legacy(const std::vector<std::string>& legacy) {
    LegacyArguments la;
    std::size_t pos = 0;
    if (pos < legacy.size() && legacy[pos] == "-o") {
        if (pos + 1 >= legacy.size()) throw UsageError{"-o needs an options-file name"};
        la.optionfile = legacy[pos + 1];
        pos += 2;
    }
    if (pos < legacy.size() && legacy[pos] == "-m") {
        if (pos + 1 >= legacy.size()) throw UsageError{"-m needs a missing-genotype-file name"};
        la.missingfile = legacy[pos + 1];
        pos += 2;
    }
    la.data_files.assign(legacy.begin() + static_cast<std::ptrdiff_t>(pos), legacy.end());
    return la;
}

}  // namespace tovik
