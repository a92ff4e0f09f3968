// The command line: tovik's own long options first, then the legacy
// arguments read exactly as they always were.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/filter_options.hpp"
#include "run/job.hpp"

namespace tovik {

// The values of the word options, in the order of their words in --help
// (checked against the options table in command_line.cpp).
// --sampler classic|fast|informed
enum class SamplerKind : unsigned char { Classic, Fast, Informed };
// --model bernoulli|logistic: the model of a 0/1 trait.
enum class BinaryModel : unsigned char { Bernoulli, Logistic };
// --trait quantitative|binary|auto: how a study's trait is read.
enum class TraitKind : unsigned char { Quantitative, Binary, Auto };
// --permute trait|residuals|null-model: PermutationScheme (run/job.hpp).

// A malformed command line: "tovik: " + message on standard error, status 2.
struct UsageError {
    std::string message;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::uint32_t> seed;         // the 32-bit pattern of the value given
    std::optional<int> threads;                // --threads: per-run streams; 0 = every core
    std::optional<int> chains;                 // --chains: chains per run (per-run streams)
    std::optional<int> tempering;              // --tempering R: replicas per fast chain
    std::optional<PermutationScheme> permute;  // --permute (per-run streams)
    std::optional<SamplerKind> sampler;        // --sampler (per-run streams)
    bool prior_only = false;                   // --prior-only: a constant likelihood (per-run streams)
    std::optional<BinaryModel> model;          // --model (per-run streams)
    // Study inputs (--bfile or --vcf with tables) instead of data files.
    std::string bfile, vcf, pheno, pheno_name, env, env_names, covar, covar_names, extract, snps;
    bool gp = false, binary = false;
    char id_delim = 0;                   // --id-delim: VCF sample names FID<C>IID; 0: none
    io::StudyFilters filters;            // --keep, --remove, --chr, --from-bp, --to-bp, --mind, --geno, --hwe, --maf
    std::optional<TraitKind> trait;      // --trait
    std::optional<std::string> options;  // --options: the 28-line file for study inputs
    std::vector<std::string> sets;       // --set NAME=VALUE, in order
    bool list_settings = false;
    // Results.
    std::optional<std::string> out;  // --out PREFIX
    bool report = false, progress = false, quiet = false;
    // Checkpoints (per-run streams).
    std::optional<std::string> checkpoint;  // --checkpoint FILE
    double checkpoint_minutes = 10;         // --checkpoint-every MINUTES
    bool checkpoint_every_given = false;
    std::optional<std::string> resume;  // --resume FILE
    bool study_inputs() const { return !bfile.empty() || !vcf.empty(); }
    // Any of the options that need per-run streams.
    bool per_run_streams() const { return threads || chains || permute || sampler || prior_only || model; }
    std::vector<std::string> legacy;     // the arguments after the long options
    std::vector<std::string> arguments;  // every argument, as given
};

CommandLine parse_command_line(const std::vector<std::string>& args);

struct LegacyArguments {
    std::optional<std::string> optionfile;
    std::optional<std::string> missingfile;
    std::vector<std::string> data_files;
};

LegacyArguments parse_legacy(const std::vector<std::string>& legacy);

// --help: every row of the options table (command_line.cpp) under its part.
std::string usage_text();

// Word k of word option `flag` as the command line gives it ("--trait", 1:
// "binary").
std::string option_word(std::string_view flag, int k);

}  // namespace tovik
