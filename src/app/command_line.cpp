/*
 * Turns the program's arguments into a CommandLine and builds the help text, both from one table,
 * kOptionRows. parse_command_line() walks the leading arguments that start with "--", finds the
 * row of each with row_of() and lets apply_row() store the value or call the row's own parser; the
 * arguments after them are kept for parse_legacy(). check_filters() runs once the options are all
 * read, since its rules span several of them. Static assertions check the table at compile time,
 * and the code that reads it relies on what they prove. Bad input ends in a UsageError.
 */
#include "app/command_line.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

namespace tovik {

namespace {
// A decimal integer in [lo, hi], or nothing.
std::optional<long long> parse_integer(const std::string& text, long long lo, long long hi) {
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    // An empty text and a lone "-" have no digits and give nothing. The limit of 10 digits keeps v
    // at or below 9999999999, so the sum below cannot overflow; leading zeros count towards it.
    if (text.size() == i || text.size() - i > 10) return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        // The cast matters because isdigit() is undefined for a negative char, which a byte above
        // 127 can be. A leading "+" or a blank is refused here too.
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
    // The conversion wraps modulo 2^32, so -1 and 4294967295 give the same seed, as do -2147483648
    // and 2147483648.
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
    // For an empty text end is still null, so that test must come before *end. Text after the
    // number, as in "10x", leaves *end on the x; !(v > 0.0) also turns away NaN, which v <= 0.0
    // would let through, and infinity fails the upper limit.
    if (text.empty() || *end != '\0' || !(v > 0.0) || v > 1e6)
        throw UsageError{"--checkpoint-every needs a number of minutes above 0 (such as 10 or 0.5), not '" + text +
                         "'"};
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
    // isfinite() is needed for NaN, which compares false with both bounds and would otherwise
    // pass. Both ends of the range are allowed, so 0 and hi are valid thresholds.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0 || v > hi) {
        // The message knows just two ranges, for hi of 1 and of 0.5; an option with another limit
        // needs its own wording here.
        std::string range = hi == 1.0 ? "0 .. 1" : "0 .. 0.5";
        throw UsageError{option + " takes " + what + " " + range + ", not '" + text + "'"};
    }
    return {text, v};
}

std::int64_t parse_position(const std::string& option, const std::string& text) {
    // The upper bound is the largest number of 10 digits, the most parse_integer() reads; a wider
    // range would need a change there as well.
    const auto v = parse_integer(text, 0, 9999999999LL);
    if (!v) throw UsageError{option + " takes a base-pair position 0 .. 9999999999, not '" + text + "'"};
    return *v;
}

// The filters are PLINK's and read PLINK's files: study inputs only.
void check_filters(const CommandLine& cl) {
    const io::StudyFilters& f = cl.filters;
    // A negative bound stands for one that was not given, so position 0 counts as given.
    const bool bp = f.from_bp >= 0 || f.to_bp >= 0;
    if (!cl.study_inputs() && (f.any() || bp)) {
        // Names the first filter found in this order, and --maf is what remains when no other test
        // holds. A new filter needs its own branch, or the message would blame --maf for it.
        const char* option = !f.keep.empty()     ? "--keep"
                             : !f.remove.empty() ? "--remove"
                             : f.region()        ? "--chr"
                             : bp                ? "--from-bp and --to-bp"
                             : f.mind.given()    ? "--mind"
                             : f.geno.given()    ? "--geno"
                             : f.hwe.given()     ? "--hwe"
                                                 : "--maf";
        throw UsageError{std::string(option) + " filters study inputs and needs --bfile or --vcf"};
    }
    // When both bounds are given, the messages about --chr name --from-bp.
    const char* which = f.from_bp >= 0 ? "--from-bp" : "--to-bp";
    if (bp && !f.region()) throw UsageError{std::string(which) + " needs --chr with one chromosome"};
    // A range of positions means something on a single chromosome only, so a list such as 1,3-5 is
    // refused together with a bound.
    if (bp && f.chromosomes.size() != 1)
        throw UsageError{std::string(which) + " needs --chr with one chromosome, not '" + f.chr + "'"};
    // Equal bounds pass and pick one position: 100 to 100 is accepted, 200 to 100 is not.
    if (f.from_bp >= 0 && f.to_bp >= 0 && f.from_bp > f.to_bp)
        throw UsageError{"--from-bp " + f.from_text + " is past --to-bp " + f.to_text};
}

// The words of a choice's value name ("a|b|c").
std::vector<std::string_view> words_of(std::string_view words) {
    // The views point into the caller's characters, so the text must outlive them; the string
    // literals of the option table do. For "a|b|c" the bars are at 1 and 3, and the third round
    // finds none, takes the rest and returns. A text without a bar gives one word.
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t bar = words.find('|', start);
        out.push_back(words.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

// The words as a message lists them: 'a', 'b' or 'c'.
std::string quoted_words(std::string_view words) {
    const std::vector<std::string_view> w = words_of(words);
    std::string out;
    // The test for the first word comes before the one for the last, so a single word gets no " or
    // " in front of it.
    for (std::size_t k = 0; k < w.size(); ++k)
        out += (k == 0 ? "" : k + 1 == w.size() ? " or " : ", ") + ("'" + std::string(w[k]) + "'");
    return out;
}

// The place of `v` among the words of a value name ("a|b|c"), or -1.
constexpr int word_index(std::string_view words, std::string_view v) {
    // Makes the same walk as words_of() but builds no vector, and can therefore run inside the
    // static assertions. Whole words are compared: in "classic|fast|informed", "fast" gives 1 and
    // "fas" gives -1.
    constexpr auto npos = std::string_view::npos;
    for (std::size_t start = 0, k = 0;; ++k) {
        const std::size_t bar = words.find('|', start);
        if (words.substr(start, bar == npos ? npos : bar - start) == v) return static_cast<int>(k);
        if (bar == npos) return -1;
        start = bar + 1;
    }
}

// The parts of --help, in order; a row's text is in the part's columns.
enum class Part : unsigned char { Run, Inputs, Results, Checkpoints, Last };

// How --help lays out one part; usage_text() looks it up by the part's number.
struct PartText {
    const char* heading;  // nullptr: none
    int column;           // where the texts start, after two blanks
};

// Indexed by the value of Part, so the entries must stay in the order of that enum, with one for
// each of its values.
constexpr PartText kParts[] = {
    {nullptr, 13},
    {"Study inputs (instead of data files; the counts come from the inputs):", 20},
    {"Settings and results:", 20},
    {"Checkpoints (per-run streams):", 20},
    {nullptr, 13},
};

// One command-line option: how --help shows it and what it sets. A row
// sets one of: `on` (a switch), `text` (a string), `word` (one of the words
// of `value`, as its enum: the word's place in the list), or calls `apply`
// with the value.
struct OptionRow {
    const char* flag;   // "--seed"; "-o", "-m" and "DATA..." are read by parse_legacy
    const char* value;  // the value's name in --help; nullptr: a switch
    const char* help;   // its lines in --help ('\n' between them); nullptr: told of in another row's
    Part part;
    bool CommandLine::*on = nullptr;
    std::string CommandLine::*text = nullptr;
    // A lambda without captures converts to a plain function pointer, which is what lets the whole
    // table be constexpr. The same holds for `apply`.
    void (*word)(CommandLine&, int k) = nullptr;
    void (*apply)(CommandLine&, const std::string&) = nullptr;
    const char* shown = nullptr;  // --help's name column when not "FLAG VALUE"
    bool legacy = false;          // not a long option (shown only)
};

void needs_file(const std::string& v, const char* what) {
    if (v.empty()) throw UsageError{what};
}

// usage_text() prints the rows in this order and starts a heading whenever the part changes, so
// the rows of one part must stay together. A new option needs a row here and a field of
// CommandLine to set; parsing and --help then pick it up from the table.
constexpr OptionRow kOptionRows[] = {
    {.flag = "-o",
     .value = "OPTIONS",
     .help = "the 28-line options file (first argument only; default options.txt)",
     .part = Part::Run,
     .legacy = true},
    {.flag = "-m",
     .value = "MISSING",
     .help = "the missing-genotype file (default missinggtprobs.txt)",
     .part = Part::Run,
     .legacy = true},
    {.flag = "DATA...",
     .value = nullptr,
     .help = "data files, one study each, run in the order given",
     .part = Part::Run,
     .legacy = true},
    {.flag = "--seed",
     .value = "N",
     .help = "fix the generator's seed instead of the clock: 0 .. 4294967295, or\n"
             "-2147483648 .. -1 for the same 32-bit pattern (as the header prints it)",
     .part = Part::Run,
     .apply = [](CommandLine& cl, const std::string& v) { cl.seed = parse_seed(v); }},
    {.flag = "--threads",
     .value = "N",
     .help = "per-run streams, runs spread over N threads (0: every core);\n"
             "the output is the same for every N",
     .part = Part::Run,
     .apply = [](CommandLine& cl, const std::string& v) { cl.threads = parse_threads(v); }},
    {.flag = "--chains",
     .value = "C",
     .help = "C chains per run, pooled (per-run streams; default 1)",
     .part = Part::Run,
     .apply = [](CommandLine& cl, const std::string& v) { cl.chains = parse_chains(v); }},
    {.flag = "--permute",
     .value = "trait|residuals|null-model",
     .help = "what a permutation run's trait is: the trait shuffled (default;\n"
             "for study inputs with --covar: residuals for a quantitative\n"
             "trait, null-model under the logistic model), the residuals of\n"
             "the trait on the covariates shuffled, or a draw from the trait's\n"
             "fit on the covariates (per-run streams)",
     .part = Part::Run,
     .word = [](CommandLine& cl, int k) { cl.permute = static_cast<PermutationScheme>(k); }},
    {.flag = "--sampler",
     .value = "classic|fast|informed",
     .help = "the chain: the classic record, or the fast sampler for large\n"
             "panels, the same model on packed genotypes (per-run streams);\n"
             "informed: the fast sampler with proposals weighted by the data.\n"
             "The default depends on the inputs: informed for --bfile and\n"
             "--vcf (per-run streams), classic for data files",
     .part = Part::Run,
     .word = [](CommandLine& cl, int k) { cl.sampler = static_cast<SamplerKind>(k); }},
    {.flag = "--tempering",
     .value = "R",
     .help = "R tempered replicas per chain of the fast sampler, at likelihood\n"
             "powers 1, 1/2, 1/4, ...; only power 1 is read (default 1: none)",
     .part = Part::Run,
     .apply = [](CommandLine& cl, const std::string& v) { cl.tempering = parse_tempering(v); }},
    {.flag = "--model",
     .value = "bernoulli|logistic",
     .help = "the model of a 0/1 trait: the risk sets' probabilities (default),\n"
             "or logistic, logit P(case) = the set's intercept + the covariates'\n"
             "terms, odds ratios adjusted for them (--sampler fast or informed;\n"
             "the default for study inputs with --covar and a 0/1 trait)",
     .part = Part::Run,
     .word = [](CommandLine& cl, int k) { cl.model = static_cast<BinaryModel>(k); }},
    {.flag = "--prior-only",
     .value = nullptr,
     .help = "take the likelihood as constant, so that the chain samples\n"
             "the prior (per-run streams)",
     .part = Part::Run,
     .on = &CommandLine::prior_only},

    {.flag = "--bfile",
     .value = "PREFIX",
     .help = "PLINK binary genotypes PREFIX.bed/.bim/.fam",
     .part = Part::Inputs,
     .text = &CommandLine::bfile},
    {.flag = "--vcf",
     .value = "FILE",
     .help = "VCF or BCF genotypes (plain or bgzipped); needs --pheno",
     .part = Part::Inputs,
     .text = &CommandLine::vcf},
    {.flag = "--gp",
     .value = nullptr,
     .help = "take VCF genotypes from FORMAT/GP (a cell without GP keeps its GT)",
     .part = Part::Inputs,
     .on = &CommandLine::gp},
    {.flag = "--id-delim",
     .value = "C",
     .help = "VCF sample names are FID, C, IID: match the tables on FID and IID",
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // Counts bytes, so a character that takes several in UTF-8 is refused, as is the
             // empty value of "--id-delim=".
             if (v.size() != 1) throw UsageError{"--id-delim takes one character (such as _), not '" + v + "'"};
             cl.id_delim = v[0];
         }},
    {.flag = "--extract",
     .value = "FILE",
     .help = "the SNPs named in FILE (one ID a line)",
     .part = Part::Inputs,
     .text = &CommandLine::extract},
    {.flag = "--snps", .value = "ID,ID,...", .help = "these SNPs", .part = Part::Inputs, .text = &CommandLine::snps},
    {.flag = "--pheno",
     .value = "FILE",
     .help = "the trait (FID IID table, with or without a header line);\n"
             "--pheno-name NAME picks a column, by name or number (1: the\n"
             "first after FID IID)",
     .part = Part::Inputs,
     .text = &CommandLine::pheno},
    {.flag = "--pheno-name", .value = "NAME", .help = nullptr, .part = Part::Inputs, .text = &CommandLine::pheno_name},
    {.flag = "--env",
     .value = "FILE",
     .help = "environmental factors; --env-name A,B,... picks columns",
     .part = Part::Inputs,
     .text = &CommandLine::env},
    {.flag = "--env-name", .value = "A,B,...", .help = nullptr, .part = Part::Inputs, .text = &CommandLine::env_names},
    {.flag = "--covar",
     .value = "FILE",
     .help = "covariates; --covar-name A,B,... picks columns (names or\n"
             "numbers, as --pheno-name)",
     .part = Part::Inputs,
     .text = &CommandLine::covar},
    {.flag = "--covar-name",
     .value = "A,B,...",
     .help = nullptr,
     .part = Part::Inputs,
     .text = &CommandLine::covar_names},
    {.flag = "--keep",
     .value = "FILE",
     .help = "only the individuals of FILE (FID IID lines, as PLINK's)",
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // "--keep=" reaches this point with an empty value. check_filters() takes an empty
             // name as a filter not given, so without this test the option would vanish without a
             // word.
             needs_file(v, "--keep needs a file name");
             cl.filters.keep = v;
         }},
    {.flag = "--remove",
     .value = "FILE",
     .help = "all but the individuals of FILE",
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             needs_file(v, "--remove needs a file name");
             cl.filters.remove = v;
         }},
    {.flag = "--chr",
     .value = "LIST",
     .help = "only SNPs on these chromosomes (such as 1,3-5,X)",
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // The parser fills the list and hands back a description of what is wrong, or an
             // empty string on success. The text as typed is kept as well, for the messages of
             // check_filters().
             const std::string fault = io::parse_chromosome_list(v, cl.filters.chromosomes);
             if (!fault.empty()) throw UsageError{"--chr '" + v + "': " + fault};
             cl.filters.chr = v;
         }},
    {.flag = "--from-bp",
     .value = "N",
     .help = "only SNPs at these positions or between (with --chr of one)",
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // The number serves the comparisons and the typed text the messages, so the two must
             // be set together.
             cl.filters.from_bp = parse_position("--from-bp", v);
             cl.filters.from_text = v;
         },
     .shown = "--from-bp N, --to-bp N"},
    {.flag = "--to-bp",
     .value = "N",
     .help = nullptr,
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             cl.filters.to_bp = parse_position("--to-bp", v);
             cl.filters.to_text = v;
         }},
    {.flag = "--mind",
     .value = "X",
     .help = "drop individuals missing more than X of their genotypes",
     .part = Part::Inputs,
     .apply = [](CommandLine& cl,
                 const std::string& v) { cl.filters.mind = parse_threshold("--mind", v, 1.0, "a missing rate"); }},
    {.flag = "--geno",
     .value = "X",
     .help = "drop SNPs missing more than X of their genotypes",
     .part = Part::Inputs,
     .apply = [](CommandLine& cl,
                 const std::string& v) { cl.filters.geno = parse_threshold("--geno", v, 1.0, "a missing rate"); }},
    {.flag = "--hwe",
     .value = "P",
     .help = "drop SNPs of Hardy-Weinberg exact test p below P (in the\n"
             "controls of a 0/1 trait)",
     .part = Part::Inputs,
     .apply = [](CommandLine& cl,
                 const std::string& v) { cl.filters.hwe = parse_threshold("--hwe", v, 1.0, "a p-value"); }},
    {.flag = "--maf",
     .value = "X",
     .help = "drop SNPs of minor allele frequency below X\n"
             "(the filters run in PLINK's order: --keep, --remove, --chr,\n"
             "--mind, --geno, --hwe, --maf)",
     .part = Part::Inputs,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // The rarer of two alleles has a frequency of at most one half, hence the limit of
             // 0.5 where the other thresholds go up to 1.
             cl.filters.maf = parse_threshold("--maf", v, 0.5, "a minor allele frequency");
         }},
    {.flag = "--trait",
     .value = "quantitative|binary|auto",
     .help = "how the trait is read (auto: 0/1, or 1/2 control/case with\n"
             "0 missing, is binary; anything else quantitative)",
     .part = Part::Inputs,
     .word = [](CommandLine& cl, int k) { cl.trait = static_cast<TraitKind>(k); }},
    {.flag = "--binary",
     .value = nullptr,
     .help = "the same as --trait binary",
     .part = Part::Inputs,
     .on = &CommandLine::binary},
    {.flag = "--options",
     .value = "FILE",
     .help = "the 28-line options file, read strictly: a value that is not a\n"
             "number is an error (default here: the settings' defaults;\n"
             "with data files it takes the place of -o)",
     .part = Part::Inputs,
     .apply = [](CommandLine& cl, const std::string& v) { cl.options = v; }},

    {.flag = "--set",
     .value = "NAME=VALUE",
     .help = "override one options line by name (see --list-settings)",
     .part = Part::Results,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // Just the presence of "=" is tested here; the name and the value are passed on
             // unread. Unlike most options, a repeated --set adds to the list, in the order given,
             // instead of replacing the earlier one.
             if (v.find('=') == std::string::npos) throw UsageError{"--set needs NAME=VALUE, not '" + v + "'"};
             cl.sets.push_back(v);
         }},
    {.flag = "--list-settings",
     .value = nullptr,
     .help = "list every setting: name, line, value, source, meaning (the\n"
             "defaults, or as the options and inputs given with it say)",
     .part = Part::Results,
     .on = &CommandLine::list_settings},
    {.flag = "--out",
     .value = "PREFIX",
     .help = "write the results tables PREFIX.*.tsv and PREFIX.log",
     .part = Part::Results,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             needs_file(v, "--out needs a prefix for the results files");
             cl.out = v;
         }},
    {.flag = "--report",
     .value = nullptr,
     .help = "also write PREFIX.html, a report to look at (with --out)",
     .part = Part::Results,
     .on = &CommandLine::report},
    {.flag = "--progress",
     .value = nullptr,
     .help = "show progress on standard error even when it is no terminal",
     .part = Part::Results,
     .on = &CommandLine::progress},
    {.flag = "--quiet",
     .value = nullptr,
     .help = "no progress and no warnings, errors only",
     .part = Part::Results,
     .on = &CommandLine::quiet},

    {.flag = "--checkpoint",
     .value = "FILE",
     .help = "keep the job's state in FILE, written every interval and on\n"
             "SIGTERM or SIGINT before the job ends",
     .part = Part::Checkpoints,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             // Checkpointer takes an empty path to mean that nothing is written, so
             // "--checkpoint=" must fail here and not run a job without checkpoints.
             needs_file(v, "--checkpoint needs a file name");
             cl.checkpoint = v;
         }},
    {.flag = "--checkpoint-every",
     .value = "MINUTES",
     .help = "the interval (default 10; a fraction of a minute is allowed)",
     .part = Part::Checkpoints,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             cl.checkpoint_minutes = parse_minutes(v);
             // The flag is kept apart because --checkpoint-every 10 leaves the same number as the
             // default, and the value alone could not tell whether the option was used.
             cl.checkpoint_every_given = true;
         }},
    {.flag = "--resume",
     .value = "FILE",
     .help = "continue the job of the checkpoint FILE, writing the whole\n"
             "output again from the start",
     .part = Part::Checkpoints,
     .apply =
         [](CommandLine& cl, const std::string& v) {
             needs_file(v, "--resume needs the name of a checkpoint file");
             cl.resume = v;
         }},

    {.flag = "--help", .value = nullptr, .help = "show this text", .part = Part::Last, .on = &CommandLine::help},
    {.flag = "--version",
     .value = nullptr,
     .help = "show the version",
     .part = Part::Last,
     .on = &CommandLine::version},
    // Read by the parser itself: the end of the long options.
    {.flag = "--", .value = nullptr, .help = "end of tovik's own options", .part = Part::Last, .legacy = true},
};

// Every long option sets one thing, a switch only `on`, a word option has
// words; a row that --help leaves out is told of in another's text.
constexpr bool option_rows_whole() {
    for (const OptionRow& r : kOptionRows) {
        // Each comparison counts as 0 or 1, so the sum is the number of ways in which the row sets
        // something.
        const int sets = (r.on != nullptr) + (r.text != nullptr) + (r.word != nullptr) + (r.apply != nullptr);
        // Shown-only rows must set nothing and must have a help text. For the others exactly one
        // setter is required, which is why apply_row() can call `apply` untested once the other
        // three are ruled out.
        if (r.legacy ? sets != 0 || !r.help : sets != 1) return false;
        // A row without a value name must be a switch, and a switch must have none. The parser
        // looks only at `value` to decide whether to take the next argument.
        if (!r.legacy && (r.value == nullptr) != (r.on != nullptr)) return false;
        if (r.word && std::string_view(r.value).find('|') == std::string_view::npos) return false;
    }
    return true;
}
static_assert(option_rows_whole(), "kOptionRows: each long option sets one thing");

// The row of a long option's flag, or nullptr.
constexpr const OptionRow* row_of_flag(std::string_view flag) {
    // Matches the bare flag only and passes over the rows that are merely shown; row_of() is the
    // one that also accepts "--name=value".
    for (const OptionRow& r : kOptionRows)
        if (!r.legacy && flag == r.flag) return &r;
    return nullptr;
}

// Each word option's enum lists its values in the order of its words.
template <class E>
constexpr bool words_in_order(std::string_view flag, std::initializer_list<std::pair<std::string_view, E>> values) {
    const OptionRow* r = row_of_flag(flag);
    if (!r || !r->word) return false;
    // Only the pairs passed in are compared, so a word added to a row should be added to its
    // assertion below as well.
    for (const auto& [word, value] : values)
        if (word_index(r->value, word) != static_cast<int>(value)) return false;
    return true;
}
// The rows cast a word's place straight to the enum, so these orders must agree: "informed" is
// word 2 and SamplerKind::Informed must be 2. Reordering either side alone stops the build here.
static_assert(words_in_order<SamplerKind>("--sampler", {{"classic", SamplerKind::Classic},
                                                        {"fast", SamplerKind::Fast},
                                                        {"informed", SamplerKind::Informed}}));
static_assert(words_in_order<BinaryModel>("--model", {{"bernoulli", BinaryModel::Bernoulli},
                                                      {"logistic", BinaryModel::Logistic}}));
static_assert(words_in_order<TraitKind>(
    "--trait", {{"quantitative", TraitKind::Quantitative}, {"binary", TraitKind::Binary}, {"auto", TraitKind::Auto}}));
static_assert(words_in_order<PermutationScheme>("--permute", {{"trait", PermutationScheme::Trait},
                                                              {"residuals", PermutationScheme::Residuals},
                                                              {"null-model", PermutationScheme::NullModel}}));

// Sets what `row` sets from `value` (empty for a switch).
void apply_row(const OptionRow& row, CommandLine& cl, const std::string& value) {
    // The fields are plain assignments, so when an option is repeated the last one wins.
    if (row.on) cl.*row.on = true;
    else if (row.text) cl.*row.text = value;
    else if (row.word) {
        const int k = word_index(row.value, value);
        // The message lists the words from the table itself, so it stays right when a word is
        // added.
        if (k < 0)
            throw UsageError{std::string(row.flag) + " takes " + quoted_words(row.value) + ", not '" + value + "'"};
        row.word(cl, k);
    } else row.apply(cl, value);
}

// The row that argument `a` names ("--name", or "--name=value" for an
// option with a value), or nullptr.
const OptionRow* row_of(const std::string& a) {
    for (const OptionRow& row : kOptionRows) {
        if (row.legacy) continue;
        const std::string_view flag = row.flag;
        if (a == flag) return &row;
        // The "=" right after the flag keeps one flag from matching a longer one: "--pheno-name=x"
        // starts with "--pheno", but the next character is "-", so the search goes on. The size
        // test comes first to keep that index inside the text. A switch has no value name, so
        // "--quiet=1" matches no row and ends as an unknown option.
        if (row.value && a.size() > flag.size() && a.compare(0, flag.size(), flag) == 0 && a[flag.size()] == '=')
            return &row;
    }
    return nullptr;
}

}  // namespace

// Walks the table once and sets each name and its help text in two columns. Rows without a help
// text are passed over, as another row speaks of them.
std::string usage_text() {
    std::string out =
        "usage: tovik [LONG OPTIONS] [--] [-o OPTIONS] [-m MISSING] DATA...\n"
        "       tovik [LONG OPTIONS] --bfile PREFIX | --vcf FILE --pheno FILE [...]\n"
        "\n"
        "Samples risk-set models of a trait by a reversible-jump Markov chain.\n";
    // No part has the number -1, so the first row also opens its part with a blank line.
    int part = -1;
    for (const OptionRow& row : kOptionRows) {
        if (!row.help) continue;
        const auto p = static_cast<int>(row.part);
        const PartText& text = kParts[p];
        if (p != part) {
            out += "\n";
            if (text.heading) out += std::string(text.heading) + "\n";
            part = p;
        }
        const std::string name = row.shown ? row.shown : row.value ? std::string(row.flag) + " " + row.value : row.flag;
        const auto width = static_cast<std::size_t>(text.column);
        // Two wider than the column, to make up for the two blanks in front of each name.
        const std::string indent(width + 2, ' ');
        out += "  " + name;
        // A name that fills the column moves its text to the next line, so at least one blank
        // parts them otherwise. With column 13, "--seed N" has 8 characters and gets 5 blanks,
        // while "--tempering R" has exactly 13 and wraps.
        if (name.size() < width) out += std::string(width - name.size(), ' ');
        else out += "\n" + indent;
        for (const char* c = row.help; *c; ++c) {
            out += *c;
            if (*c == '\n') out += indent;
        }
        out += "\n";
    }
    return out;
}

// Long options must come first: the first argument that does not start with "--" ends them, and
// everything from there on goes to `legacy`, even a later word that looks like a long option.
CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    cl.arguments = args;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        const std::string& a = args[i];
        // Tested before the table is searched, because the row of "--" is there for the help text
        // alone. The separator is skipped, which lets a data file whose name starts with "--"
        // follow it.
        if (a == "--") {
            ++i;
            break;
        }
        const OptionRow* row = row_of(a);
        if (!row) throw UsageError{"unknown option '" + a + "' (try --help)"};
        std::string value;
        // row_of() matches either the bare flag or the flag with "=", so a longer argument must
        // hold a value. For "--seed=5" the flag has 6 characters and the value starts at 7;
        // "--set=a=b" gives "a=b", and "--seed=" an empty value.
        if (a.size() > std::string_view(row->flag).size()) {
            value = a.substr(std::string_view(row->flag).size() + 1);
        } else if (row->value) {
            if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
            // The next argument is taken whatever it looks like. That makes "--seed -5" work, and
            // it means that "--seed --quiet" hands "--quiet" to parse_seed(), which refuses it.
            value = args[++i];
        }
        apply_row(*row, cl, value);
    }
    cl.legacy.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    // Waits for the end of the loop so that the order of the options does not matter: --maf may
    // stand before --bfile.
    check_filters(cl);
    return cl;
}

// The places are fixed: -o counts only as the first argument and -m only first or right after the
// -o pair. Anywhere else they are taken as names of data files. An option left out keeps the
// default that LegacyArguments starts with.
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
    // The list may be empty; that is no error at this point.
    la.data_files.assign(legacy.begin() + static_cast<std::ptrdiff_t>(pos), legacy.end());
    return la;
}

// The reverse of word_index(): option_word("--model", 1) gives "logistic". A flag that is no word
// option is a mistake in the calling code, not in the user's input, hence a logic_error and not a
// UsageError.
std::string option_word(std::string_view flag, int k) {
    const OptionRow* r = row_of_flag(flag);
    if (!r || !r->word) throw std::logic_error(std::string(flag) + " is no word option");
    // at() throws for a place past the last word, and a negative k becomes a huge index in the
    // cast and throws as well.
    return std::string(words_of(r->value).at(static_cast<std::size_t>(k)));
}

}  // namespace tovik
