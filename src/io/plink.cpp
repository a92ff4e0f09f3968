/*
 * Reads a PLINK data set in the order .fam, .bim, .bed, because each step needs the one before.
 * The individuals counted in the first and the SNPs counted in the second fix the exact size the
 * .bed must have, and the .bim pass also yields the indices of the chosen SNPs, which tell where
 * to seek. Names, sites and genotypes go into one GenotypeBlock, where position k means the same
 * chosen SNP throughout. Faults end in a UserError that starts with the path.
 */
#include "io/plink.hpp"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "io/table_text.hpp"
#include "util/console.hpp"

namespace tovik::io {

namespace {

// The 2-bit .bed value (first individual in the lowest bits of a byte):
// 0 homozygous A1, 1 missing, 2 heterozygous, 3 homozygous A2; as a code,
// 1 + copies of A1.
constexpr std::uint8_t kCode[4] = {3, 0, 2, 1};

// The four codes a .bed byte holds.
constexpr std::array<std::array<std::uint8_t, 4>, 256> kByteCodes = [] {
    // Byte 0x1b holds the pairs 3, 2, 1, 0 from its lowest bits up, so its entry is {1, 2, 0, 3}.
    std::array<std::array<std::uint8_t, 4>, 256> t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 4; ++k)
            t[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)] = kCode[(b >> (2 * k)) & 3];
    return t;
}();

[[noreturn]] void short_line(const std::string& path, long line, std::size_t fields, const char* layout) {
    std::ostringstream msg;
    msg << path << ":" << line << ": the line holds " << fields << " field" << (fields == 1 ? "" : "s")
        << "; a line of this file has 6: " << layout;
    throw UserError{msg.str()};
}

// Each line that is not blank adds one table row and one sample, so row i of the table is
// individual i of the block. That order is also the order of the genotypes in the .bed.
void read_fam(const std::string& path, bool want_trait, PlinkStudy& out) {
    const std::string text = read_whole_file(path, ".fam file");
    Lines lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    // The table's rows index the individuals (and catch duplicates) even
    // when the phenotype is not read.
    Table& trait = out.fam_trait;
    trait.path = path;
    if (want_trait) {
        trait.names = {"6 (phenotype)"};
        trait.values.resize(1);
    }
    reserve_rows(trait, text);
    while (lines.next(line)) {
        split_fields(line, fields);
        if (fields.empty()) continue;
        if (fields.size() < 6) short_line(path, lines.number(), fields.size(), "FID IID father mother sex phenotype");
        std::string key(fields[0]);
        key += ' ';
        key += fields[1];
        add_row(trait, key, lines.number(), Key::FidIid);
        if (want_trait) add_cell(trait, 0, line, fields[5], lines.number());
        // The key is moved here, so this must stay after its last use in add_row.
        out.block.samples.push_back(std::move(key));
        out.block.sample_lines.push_back(lines.number());
    }
}

// A .bim base-pair position (column 4); -1 when it is not a whole number
// (the position is only reported, so such a file still reads).
std::int64_t position(std::string_view field) {
    std::int64_t v = 0;
    // Both tests are needed: "12x" parses as 12 without an error but stops before the end of the
    // field, and so gives -1. An empty or overflowing field fails the first test.
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    return r.ec == std::errc{} && r.ptr == field.data() + field.size() ? v : -1;
}

// Indices (in .bim order) of the chosen SNPs; their names into the block.
std::vector<long> read_bim(const std::string& path, const SnpChoice& choice, long& total, GenotypeBlock& block) {
    const std::string text = read_whole_file(path, ".bim file");
    Lines lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    std::vector<long> chosen;
    total = 0;
    while (lines.next(line)) {
        split_fields(line, fields);
        if (fields.empty()) continue;
        if (fields.size() < 6) short_line(path, lines.number(), fields.size(), "chromosome ID cM position A1 A2");
        // An ID "." is named by its place and alleles, A1 (counted) last.
        std::string name(fields[1]);
        // The name is made before the choice is asked, so a SNP without an ID can be chosen by its
        // built name.
        if (name == ".") {
            name.clear();
            for (int k : {0, 3, 5, 4}) {
                if (!name.empty()) name += ':';
                name += fields[static_cast<std::size_t>(k)];
            }
        }
        // A wanted SNP outside the region is counted but not read. Its name is kept only when IDs
        // were listed, so that check_snp_choice does not report it as absent from the file.
        if (choice.wants(name) && !choice.in_region(fields[0], position(fields[3]))) {
            ++block.outside_region;
            if (!choice.all) block.outside_region_names.push_back(std::move(name));
        } else if (choice.wants(name)) {
            // The three lists grow together: entry k of the indices, names and sites is one SNP.
            chosen.push_back(total);
            block.snp_names.push_back(std::move(name));
            block.snp_sites.push_back(
                {std::string(fields[0]), position(fields[3]), std::string(fields[4]), std::string(fields[5])});
        }
        // Counts unchosen SNPs too, since total is both the SNP's block index in the .bed and, at
        // the end, the number of blocks the file must hold.
        ++total;
    }
    return chosen;
}

void read_bed(const std::string& path, long nr_snps, const std::vector<long>& chosen, GenotypeLayout layout,
              GenotypeBlock& block) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    auto system_error = [&] { throw UserError{path + ": cannot read the .bed file: " + std::strerror(errno)}; };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "rb"));
    struct stat st {};
    // If the open failed, f is null and the fstat is skipped, leaving errno as fopen set it.
    if (!f || fstat(fileno(f.get()), &st) != 0) system_error();
    if (S_ISDIR(st.st_mode)) {
        // A directory can be opened for reading on some systems and the fstat succeeded, so errno
        // is set by hand to give the message its reason.
        errno = EISDIR;
        system_error();
    }
    const long long size = st.st_size;
    const std::size_t n = block.samples.size();
    const long long per_snp = static_cast<long long>((n + 3) / 4);
    // Every SNP starts on a fresh byte: 5 individuals take 2 bytes, so 10 SNPs need 3 + 10 x 2 =
    // 23. All SNPs of the .bim count here, chosen or not.
    const long long expected = 3 + static_cast<long long>(nr_snps) * per_snp;
    std::ostringstream msg;
    msg << path << ": ";
    unsigned char magic[3] = {0, 0, 0};
    if (size < 3 || std::fread(magic, 1, 3, f.get()) != 3) {
        msg << "the file is truncated: it holds " << size << " bytes, fewer than the 3 that start a .bed file";
        throw UserError{msg.str()};
    }
    block.bytes_read = 3;
    // Tested before the size, so that a file of another kind is reported as such and not as a size
    // mismatch.
    if (magic[0] != 0x6c || magic[1] != 0x1b || magic[2] != 0x01) {
        if (magic[0] == 0x6c && magic[1] == 0x1b && magic[2] == 0x00)
            msg << "the file is individual-major (third byte 0x00); tovik reads SNP-major .bed files, as "
                   "plink --make-bed writes them";
        else {
            char bytes[64];
            std::snprintf(bytes, sizeof bytes, "0x%02x 0x%02x 0x%02x", magic[0], magic[1], magic[2]);
            msg << "not a PLINK .bed file: it starts with the bytes " << bytes << ", not 0x6c 0x1b 0x01";
        }
        throw UserError{msg.str()};
    }
    if (size != expected) {
        if (size < expected) msg << "the file is truncated: it";
        else msg << "the file";
        msg << " holds " << size << " bytes, but the " << nr_snps << " SNPs of the .bim file and the " << n
            << " individuals of the .fam file need 3 + " << nr_snps << " x " << per_snp << " = " << expected;
        if (size > expected) msg << "; the three files do not belong together";
        throw UserError{msg.str()};
    }

    std::vector<unsigned char> bytes(static_cast<std::size_t>(per_snp));
    std::vector<std::uint8_t> padded;
    const bool packed = layout == GenotypeLayout::Packed;
    if (packed) block.packed = PackedGenotypes(static_cast<std::int64_t>(n), static_cast<std::int64_t>(chosen.size()));
    else {
        // Room for whole bytes: 5 individuals unpack to 8 codes, of which the first 5 are copied
        // out below.
        padded.resize(static_cast<std::size_t>(per_snp) * 4);
        block.codes.reserve(chosen.size());
    }
    long at = -1;  // the SNP whose block the file position is at
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const long s = chosen[k];
        // Neighbouring SNPs are read on without a seek: for 4, 5, 9 the file is moved before 4 and
        // before 9. The starting -1 matches no SNP, so the first one seeks.
        if (s != at && fseeko(f.get(), static_cast<off_t>(3 + s * per_snp), SEEK_SET) != 0) system_error();
        at = s + 1;
        if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
            // A short read is either a device error, told by errno, or an early end, possible if
            // the file shrank after its size was taken.
            if (std::ferror(f.get())) system_error();
            msg << "the file is truncated: the block of SNP " << s << " (from 0) ends early";
            throw UserError{msg.str()};
        }
        block.bytes_read += per_snp;
        if (packed) {
            // The target is k, the place among the chosen SNPs, while s is the place in the file.
            decode_bed_block(bytes.data(), static_cast<std::int64_t>(n),
                             block.packed.snp_words(static_cast<std::int64_t>(k)));
            continue;
        }
        for (std::size_t j = 0; j < bytes.size(); ++j) std::memcpy(&padded[4 * j], kByteCodes[bytes[j]].data(), 4);
        block.codes.emplace_back(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

}  // namespace

PlinkStudy read_plink(const std::string& prefix, const SnpChoice& choice, bool fam_trait, GenotypeLayout layout) {
    PlinkStudy out;
    // The label doubles as the path that read_bed opens.
    out.block.label = prefix + ".bed";
    read_fam(prefix + ".fam", fam_trait, out);
    long total = 0;
    const std::vector<long> chosen = read_bim(prefix + ".bim", choice, total, out.block);
    read_bed(out.block.label, total, chosen, layout, out.block);
    return out;
}

}  // namespace tovik::io
