// tovik-simulate: synthetic studies for tovik, with planted risk sets.
// Everything is drawn from tovik's own generator, so a seed gives the same
// files on every machine.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tovik::simulate {

// A bad command line or a file that cannot be written: the message goes to
// standard error after "tovik-simulate: ", the status is 2.
struct Error {
    std::string message;
};

// One condition of a planted risk set.
struct Condition {
    enum class Kind { Genotype, AtLeast, Above, AtMost, Below };
    Kind kind = Kind::Genotype;
    int index = 0;        // SNP or factor number, from 0
    int mask = 0;         // genotype mask code 1 .. 7 (Genotype only)
    float threshold = 0;  // factor threshold (the other kinds)

    bool met(int genotype, float factor) const;
};

// "snp0=5,env1>2.5,env0<=3": SNP masks (1, 2, 3: that genotype; 4: all;
// 5: 1 and 2; 6: 2 and 3; 7: 1 and 3) and factor bounds (>, >=, <, <=).
// An empty text plants nothing.
std::vector<Condition> parse_plant(const std::string& text, int snps, int factors);

// The form of the study's files: the text data file (with the
// missing-genotype file), PLINK binary files or a VCF, the last two with
// FID IID tables of trait, factors and covariates.
enum class Format { Text, Plink, Vcf };

// One planted risk set: an individual meeting all its conditions has the
// trait mean raised by `shift` (a 0/1 trait: the risk). The effects of the
// sets an individual is in add up; a risk stays within 0 .. 1.
struct Plant {
    std::string text;                   // as given to --plant
    std::vector<Condition> conditions;  // parsed from text (none: nobody is in the set)
    double shift = 1.0;                 // 0.3 for a binary trait unless given
};

struct Config {
    Format format = Format::Text;
    int individuals = 1000;
    int snps = 10;
    int factors = 2;
    int covariates = 0;
    double maf = 0.3;           // frequency of the allele code g carries g - 1 times
    double ld = -1;             // --ld R: haplotype blocks, adjacent SNPs correlated R (negative: off)
    int block_length = 10;      // SNPs per block with --ld
    double missing_rate = 0.0;  // fraction of genotype cells written as 0
    bool missing_file = true;   // write PREFIX.gtp and switch options line 27 on
    bool binary = false;
    std::vector<Plant> plants;  // one per --plant, in order (none given: snp0=3)
    double base = 10.0;         // trait mean outside the set (quantitative)
    double base_risk = 0.2;     // risk outside the set (binary)
    double noise_sd = 1.0;
    double covariate_effect = 0.5;
    double covariate_logit = 0.0;  // binary trait: change of the risk's logit per unit of every covariate
    // --stratify: SNP `stratified` (-1: none) has allele frequency
    // stratified_pos where covariate 0 is above 0, stratified_neg elsewhere.
    int stratified = -1;
    double stratified_pos = 0.0, stratified_neg = 0.0;
    double factor_low = 0.0, factor_high = 10.0;
    std::uint32_t seed = 1;

    // Options-file values.
    int runtime = 2000;
    int burnin = 500;
    int sample_rate = 10;
    int print = 0;
    int mean_update_ratio = 2;
    int max_risksets = 3;
    int max_active = 2;
    int permutations = 0;
    int higher_mean = 1;
    double missing_threshold = 0.9;

    std::string out = "study";
};

// Parses the arguments after the program name. Sets `help` for --help.
Config parse_arguments(const std::vector<std::string>& args, bool& help);

// The files of one study in the form of Config::format; those of the other
// forms stay empty. The same seed gives the same study in every form.
struct Study {
    std::string options;              // 28 lines
    std::string data;                 // text: one line per individual
    std::string missing;              // text: one line per missing genotype (empty without)
    std::string bed, bim, fam;        // plink
    std::string vcf;                  // vcf: GP carries the missing genotypes' probabilities
    std::string pheno, env, covar;    // plink, vcf: FID IID tables (env, covar empty without columns)
    int planted = 0;                  // individuals in one planted set or more
    std::vector<int> planted_by_set;  // individuals in each planted set
    int missing_cells = 0;
};

Study generate(const Config& config);

// Whether the form carries the missing genotypes' probabilities (PLINK
// cannot), so that options line 27 turns the missing-genotype file on.
bool carries_probabilities(const Config& config);

// With --ld and --format plink: draws the study SNP after SNP and writes
// PREFIX.bed and .bim as it goes (memory for one SNP and the planted SNPs),
// then the tables; the files are those generate() would give. Returns the
// study without bed and bim; `written` gets the paths in order.
Study write_plink_panel(const Config& config, std::vector<std::string>& written);

// The whole program: parses, generates and writes PREFIX.opt and the
// files of the form (text: PREFIX.dat and, with missing genotypes,
// PREFIX.gtp; plink: PREFIX.bed/.bim/.fam; vcf: PREFIX.vcf; both:
// PREFIX.pheno, PREFIX.env, PREFIX.covar). Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kUsage;

}  // namespace tovik::simulate
