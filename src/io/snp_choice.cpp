/*
 * Turns the SNP options into a choice before the genotype file is read, and afterwards compares
 * that choice with what the reader found. An ID can end up used, skipped, outside the region or
 * absent, and only the last is warned about. Without a choice, the concern is the number of SNPs
 * instead.
 */
#include "io/snp_choice.hpp"

#include <sstream>
#include <unordered_set>

#include "io/table_text.hpp"
#include "util/console.hpp"

namespace tovik::io {

SnpChoice read_snp_choice(const std::string& extract, const std::vector<std::string>& snps) {
    SnpChoice c;
    auto add = [&](std::string_view id) {
        // The set answers lookups and the list keeps first-seen order, so "rs1 rs2 rs1" lists two
        // IDs and later counts are of distinct IDs.
        if (c.ids.emplace(id).second) c.listed.emplace_back(id);
    };
    if (!extract.empty()) {
        const std::string text = read_whole_file(extract, "SNP list");
        Lines lines(text);
        std::string_view line;
        std::vector<std::string_view> fields;
        while (lines.next(line)) {
            split_fields(line, fields);
            for (std::string_view f : fields) add(f);
        }
        // Checked before the --snps IDs join, so a list file without IDs is an error even when
        // --snps names some.
        if (c.listed.empty()) throw UserError{extract + ": the SNP list holds no ID"};
    }
    for (const std::string& id : snps) add(id);
    c.all = extract.empty() && snps.empty();
    return c;
}

void warn_many_snps(const SnpChoice& choice, const GenotypeBlock& block, std::vector<std::string>& warnings) {
    // Exactly kManySnps SNPs give no warning.
    if (!choice.all || block.snp_names.size() <= kManySnps) return;
    std::ostringstream msg;
    msg << "tovik: warning: " << block.label << ": " << block.snp_names.size()
        << " SNPs are used after the filters; the chain is meant for candidate regions: choose SNPs with --extract, "
           "--snps or --chr with --from-bp and --to-bp";
    warnings.push_back(msg.str());
}

void check_snp_choice(const SnpChoice& choice, const GenotypeBlock& block, std::vector<std::string>& warnings,
                      bool filtered) {
    std::ostringstream msg;
    if (choice.all) {
        if (!filtered && block.snp_names.size() > kManySnps) {
            msg << "tovik: warning: " << block.label << ": all " << block.snp_names.size()
                << " SNPs are used; the chain is meant for candidate regions: choose SNPs with --extract or --snps";
            warnings.push_back(msg.str());
        }
        return;
    }
    std::unordered_set<std::string> found(block.snp_names.begin(), block.snp_names.end());
    // Skipped SNPs and those outside the region are in the file though not in use, so they do not
    // count as absent.
    found.insert(block.skipped_snps.begin(), block.skipped_snps.end());
    found.insert(block.outside_region_names.begin(), block.outside_region_names.end());
    std::size_t absent = 0;
    const std::string* first = nullptr;
    for (const std::string& id : choice.listed) {
        if (found.count(id)) continue;
        // Points into choice.listed, so the warning names the first absent ID in the user's order.
        if (absent++ == 0) first = &id;
    }
    // Found, but outside --chr: said by the filter.
    if (block.snp_names.empty() && block.outside_region_names.empty()) {
        // A choice that is not "all" has at least one listed ID, so front() exists.
        msg << block.label << ": none of the " << choice.listed.size() << " chosen SNP"
            << (choice.listed.size() == 1 ? " is" : "s is") << " in the file"
            << (block.skipped_snps.empty() ? "" : " as a biallelic site") << " (the first: " << choice.listed.front()
            << ")";
        throw UserError{msg.str()};
    }
    if (absent > 0) {
        msg << "tovik: warning: " << block.label << ": " << absent << " of the " << choice.listed.size()
            << " chosen SNP IDs " << (absent == 1 ? "is" : "are") << " not in the file (the first: " << *first << ")";
        warnings.push_back(msg.str());
    }
}

}  // namespace tovik::io
