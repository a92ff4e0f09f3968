// The PLINK reader and load_study on any bytes: an input holding two lines
// "%%" is cut there into .fam text, .bim text and .bed bytes; any other
// input is the .bed of a fixed .fam (5 individuals) and .bim (3 SNPs). The
// trait comes from the .fam; every SNP, then two by name, are read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.hpp"
#include "io/study_input.hpp"

using namespace tovik;

namespace {
constexpr std::string_view kFam = "f1 i1 0 0 1 2\nf1 i2 0 0 2 1\nf2 i3 0 0 1 -9\nf3 i4 0 0 2 2\nf3 i5 0 0 0 1\n";
constexpr std::string_view kBim = "1 rs1 0 100 A G\n1 . 0 200 T C\n2 rs3 0.5 300 G A\n";
constexpr std::string_view kCut = "\n%%\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view in = fuzz::as_text(data, size);
    std::string_view fam = kFam, bim = kBim, bed = in;
    if (const auto a = in.find(kCut); a != std::string_view::npos) {
        if (const auto b = in.find(kCut, a + kCut.size()); b != std::string_view::npos) {
            fam = in.substr(0, a + 1);
            bim = in.substr(a + kCut.size(), b + 1 - (a + kCut.size()));
            bed = in.substr(b + kCut.size());
        }
    }
    fuzz::write_file("s.fam", fam);
    fuzz::write_file("s.bim", bim);
    fuzz::write_file("s.bed", bed);
    io::InputOptions o;
    o.bfile = fuzz::private_dir() + "/s";
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) o.snps = {"rs1", "1:200:C:T"};
        try {
            const io::StudyInput s = io::load_study(o);
            // Every column holds one value per individual kept.
            for (const auto& column : s.columns)
                if (column.size() != s.individual_ids.size()) __builtin_trap();
        } catch (const UserError&) {
        }
    }
    return 0;
}
