/*
 * Drops individuals and SNPs from a genotype block and writes one note per filter with the numbers
 * removed. The list filters cut the block at once, so later counts are over the individuals left.
 * The genotype filters only mark what goes, with --mind first and then --geno, --hwe and --maf on
 * the remaining individuals, and cut the block at the end. A filter that leaves nothing throws
 * UserError.
 */
#include "io/study_filters.hpp"

#include <algorithm>
#include <sstream>
#include <unordered_set>

#include "io/block_subset.hpp"
#include "io/hardy_weinberg.hpp"
#include "io/table_text.hpp"
#include "util/console.hpp"

namespace tovik::io {

namespace {

// A rate above a threshold given in decimals: a count equal to it, such as
// 29 of 100 at 0.29, is not above (the product rounds either way).
bool above(double count, double of, double threshold) { return count > threshold * of * (1 + 1e-9); }

std::string removed_note(const std::string& option, std::int64_t removed, std::int64_t of, const char* what) {
    return "tovik: " + option + ": " + with_thousands(removed) + " of " + with_thousands(of) + " " + what + " removed";
}

// The keys of a --keep or --remove file.
std::unordered_set<std::string> read_sample_list(const std::string& path, const char* option, Key key) {
    const std::string what = std::string(option) + " file";
    const std::string text = read_whole_file(path, what.c_str());
    Lines lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    std::unordered_set<std::string> keys;
    while (lines.next(line)) {
        split_fields(line, fields);
        if (fields.empty()) continue;
        if (fields.size() < 2) {
            std::ostringstream msg;
            msg << path << ":" << lines.number() << ": the line holds one field; a line of a " << option
                << " file starts with FID and IID";
            throw UserError{msg.str()};
        }
        // The key must be spelled like the block's sample names: FID and IID joined by one space,
        // or the IID alone.
        keys.emplace(key == Key::FidIid ? std::string(fields[0]) + ' ' + std::string(fields[1])
                                        : std::string(fields[1]));
    }
    return keys;
}

void apply_list(GenotypeBlock& block, const std::string& path, const char* option, bool keep, Key key,
                std::vector<std::string>& notes) {
    const auto keys = read_sample_list(path, option, key);
    const std::size_t n = block.samples.size();
    std::vector<char> kept(n);
    std::int64_t left = 0;
    // The comparison with keep turns the test round for --remove: of 4 individuals with 1 in the
    // file, --keep leaves 1 and --remove leaves 3.
    for (std::size_t i = 0; i < n; ++i) left += kept[i] = (keys.count(block.samples[i]) != 0) == keep;
    const std::string name = std::string(option) + " " + path;
    const auto all = static_cast<std::int64_t>(n);
    // Thrown before keep_samples, so the block is still whole.
    if (left == 0)
        throw UserError{
            name + ": no individual of " + block.label + " is left (" +
            (keep ? "none of its " + with_thousands(all) + " is in the file" : "the file names all of them") +
            (key == Key::FidIid ? "; matched by FID and IID)"
                                : "; VCF samples are matched by the IID, the second column)")};
    notes.push_back(removed_note(name, all - left, all, "individuals"));
    keep_samples(block, kept);
}

[[noreturn]] void no_snp_left(const std::string& option, std::int64_t of) {
    throw UserError{option + ": no SNP is left (all " + with_thousands(of) + " removed)"};
}

}  // namespace

std::string with_thousands(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits from it to the end are a multiple of 3:
        // 1234567 gets one with 6 and with 3 left, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

void filter_sample_lists(GenotypeBlock& block, const StudyFilters& f, Key key, std::vector<std::string>& notes) {
    // The lists apply in turn, so an individual named in both is removed, and the --remove note
    // counts out of those --keep left.
    if (!f.keep.empty()) apply_list(block, f.keep, "--keep", true, key, notes);
    if (!f.remove.empty()) apply_list(block, f.remove, "--remove", false, key, notes);
}

void note_region(const GenotypeBlock& block, const StudyFilters& f, std::vector<std::string>& notes) {
    if (!f.region()) return;
    const auto kept = static_cast<std::int64_t>(block.snp_names.size());
    // The reader has already left these SNPs out; here they are only counted. The total covers the
    // SNPs that passed the choice by ID, not the whole file.
    const std::int64_t of = kept + block.outside_region;
    if (kept == 0) no_snp_left(f.region_text(), of);
    notes.push_back(removed_note(f.region_text(), block.outside_region, of, "SNPs"));
}

void filter_by_genotypes(GenotypeBlock& block, const StudyFilters& f, const HweChoice& hwe_samples,
                         std::vector<std::string>& notes) {
    if (!f.by_genotypes()) return;
    const std::size_t n = block.samples.size(), snps = block.snp_names.size();
    // Marks by original index. The block keeps its size until the end, so i and s stay valid
    // through all the filters.
    std::vector<char> alive(n, 1), kept(snps, 1);
    if (f.mind.given()) {
        // Runs before the SNP filters, so the rate is over all SNPs of the block, including those
        // dropped later.
        const std::vector<std::int64_t> missing = missing_per_sample(block, SampleSet(alive));
        std::int64_t removed = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (above(static_cast<double>(missing[i]), static_cast<double>(snps), f.mind.value))
                alive[i] = 0, ++removed;
        if (removed == static_cast<std::int64_t>(n))
            throw UserError{"--mind " + f.mind.text + ": no individual is left (all " +
                            with_thousands(static_cast<std::int64_t>(n)) + " removed)"};
        notes.push_back(removed_note("--mind " + f.mind.text, removed, static_cast<std::int64_t>(n), "individuals"));
    }
    // Must follow --mind: the --geno and --maf counts leave out the individuals it removed.
    const SampleSet in(alive);
    std::int64_t left = static_cast<std::int64_t>(snps);
    // One filter over the SNPs still kept, with its note.
    auto snp_filter = [&](const Threshold& t, const char* option, const std::string& where, auto&& drops) {
        if (!t.given()) return;
        // Taken before the loop, so each note counts from what the previous filter left: if --geno
        // drops 10 of 100, the next note says "of 90". Testing kept[s] first spares dropped SNPs
        // the work and a second count.
        const std::int64_t of = left;
        for (std::size_t s = 0; s < snps; ++s)
            if (kept[s] && drops(s)) kept[s] = 0, --left;
        const std::string name = std::string(option) + " " + t.text;
        if (left == 0) no_snp_left(name, of);
        notes.push_back(removed_note(name, of - left, of, "SNPs") + where);
    };
    snp_filter(f.geno, "--geno", "", [&](std::size_t s) {
        return above(static_cast<double>(snp_code_counts(block, s, in).n[0]), static_cast<double>(in.size()),
                     f.geno.value);
    });
    if (f.hwe.given()) {
        // The caller picks the individuals to test from those still alive, so this set can differ
        // from the one used by --geno and --maf.
        const HweSamples tested = hwe_samples(alive);
        const SampleSet among(tested.samples);
        std::vector<double> work;
        snp_filter(f.hwe, "--hwe", " (the exact test in " + tested.which + ")", [&](std::size_t s) {
            const CodeCounts c = snp_code_counts(block, s, among);
            // Heterozygotes go first, then the two homozygote counts.
            return hwe_exact_p(c.n[2], c.n[1], c.n[3], work) < f.hwe.value;
        });
    }
    snp_filter(f.maf, "--maf", "", [&](std::size_t s) {
        const CodeCounts c = snp_code_counts(block, s, in);
        const double alleles = 2.0 * static_cast<double>(c.n[1] + c.n[2] + c.n[3]);
        const double counted = static_cast<double>(c.n[2] + 2 * c.n[3]);
        // With 6, 3 and 1 individuals of codes 1, 2 and 3 there are 20 alleles, 5 of them counted,
        // so the frequency is 0.25. A SNP with no called genotype gets 0, which avoids a division
        // by zero and fails any positive threshold.
        const double maf = alleles == 0 ? 0.0 : std::min(counted, alleles - counted) / alleles;
        // The slack keeps a SNP whose frequency equals the threshold, whichever way the division
        // rounds.
        return maf < f.maf.value * (1 - 1e-9);
    });
    // First change to the block: an error from any filter above leaves it as it was.
    keep_snps(block, kept);
    keep_samples(block, alive);
}

}  // namespace tovik::io
