// Bad PLINK, VCF and table input: each case ends in one UserError whose
// message names the file, and the line where there is one, and says what is
// wrong.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "io/study_input.hpp"
#include "support.hpp"
#include "util/console.hpp"

namespace tovik::io {
namespace {

using namespace std::string_literals;

// tests/fixtures/io/tiny.*: 5 individuals, 3 SNPs.
const std::string kFam = "f1 i1 0 0 1 2\nf1 i2 0 0 2 1\nf2 i3 0 0 1 -9\nf3 i4 0 0 2 2\nf3 i5 0 0 0 1\n";
const std::string kBim = "1\trs1\t0\t100\tA\tG\n1\t.\t0\t200\tT\tC\n2\trs3\t0.5\t300\tG\tA\n";
// Three magic bytes, then two bytes for each of the three SNPs: four genotypes fit in a byte, so
// five individuals need two. The s suffix is essential. The last byte is zero, and a plain literal
// converted to std::string would stop there and give 8 bytes instead of 9, which is the truncated
// case.
const std::string kBed = "\x6c\x1b\x01\x78\x02\x0f\x01\xc6\x00"s;
const std::string kPheno = "FID IID trait\nf1 i1 1.5\nf1 i2 2\nf2 i3 3\nf3 i4 4\nf3 i5 5\n";
// Five header lines, ending in a newline so that a case can append its records directly. The
// column line is the fifth, which the --id-delim case relies on when it swaps in other sample
// names. Both GT and GP are declared, so a case built on this head fails on its records or samples
// and not on a missing declaration.
const std::string kVcfHead =
    "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n";
// The IIDs are the sample names a and b of kVcfHead. The FIDs x and y occur nowhere in the VCF,
// which works because samples are matched by IID alone unless --id-delim is given.
const std::string kVcfPheno = "FID IID t\nx a 1\ny b 2\n";

// One bad input and the error it must give. The test writes a good set of files, lays this case's
// files over it and then applies the options, so a case states only what differs from a study that
// loads.
struct Case {
    // Shown in the trace when a check fails, the only sign of which case it was, as all of them
    // share one loop.
    const char* name;
    std::map<std::string, std::string> files;  // replacing or adding to the good ones
    // A function and not a ready InputOptions, because the paths depend on a temporary directory
    // that exists only once the test runs.
    std::function<void(InputOptions&, const std::string& dir)> options;
    // Compared as a whole, so rewording an error in the reader means changing it here too.
    std::string message;  // "@" stands for the directory
    // Set where the error comes from reading a VCF. Cases refused for their options alone, such as
    // --gp with PLINK, leave it false and so run in a build without htslib too.
    bool needs_htslib = false;
};

// The prefix stands for s.bed, s.bim and s.fam together, the names that the cases override.
void plink_options(InputOptions& o, const std::string& d) { o.bfile = d + "/s"; }
// Builds the options of a case that starts from the PLINK files and adds something, such as a
// table or a SNP choice.
auto with(std::function<void(InputOptions&, const std::string&)> more) {
    // Captured by value: the parameter is gone by the time the test calls the returned lambda, so
    // a reference would dangle.
    return [more](InputOptions& o, const std::string& d) {
        // Runs first, so that the addition finds the PLINK prefix set and has the last word on any
        // option both touch.
        plink_options(o, d);
        more(o, d);
    };
}
// Sets the trait table along with the VCF, since a VCF without one is refused before its content
// matters. The case for that refusal sets o.vcf by itself.
void vcf_options(InputOptions& o, const std::string& d) {
    o.vcf = d + "/v.vcf";
    o.pheno = d + "/vp.txt";
}

// Returns the text with line k, counted from 1 as in the error messages, replaced. The replacement
// is passed without its newline. The text must end in a newline, as the fixtures here do, because
// the loop finds its end by stepping past the last one. A k beyond the last line changes nothing.
std::string replace_line(const std::string& text, int k, const std::string& with) {
    std::string out;
    int j = 1;
    for (std::size_t pos = 0; pos < text.size(); ++j) {
        const std::size_t end = text.find('\n', pos);
        // The parentheses give both branches the newline; without them the replacement would run
        // into the line after it.
        out += (j == k ? with : text.substr(pos, end - pos)) + "\n";
        pos = end + 1;
    }
    return out;
}

// Drops the last of the 9 bytes, leaving the final SNP one byte short. It must stay below kBed and
// above kCases, as these constants are initialised in the order they are written.
const std::string kShortBed = kBed.substr(0, 8);

// Line and column numbers in the messages count from 1. In the line f1 i2 0 0 2 case, the twelve
// characters before the word put it at column 13, hence s.fam:2:13. Where individuals are counted,
// each falls under one reason: the covariate table lists four of the five, all with missing
// values, so the message says 1 not in the table and 4 with a missing value.
const Case kCases[] = {
    // PLINK files
    {"wrong magic", {{"s.bed", "\x6c\x1c\x01\x78\x02\x0f\x01\xc6\x00"s}}, plink_options,
     "@/s.bed: not a PLINK .bed file: it starts with the bytes 0x6c 0x1c 0x01, not 0x6c 0x1b 0x01"},
    {"individual-major", {{"s.bed", "\x6c\x1b\x00\x78\x02\x0f\x01\xc6\x00"s}}, plink_options,
     "@/s.bed: the file is individual-major (third byte 0x00); tovik reads SNP-major .bed files, as plink "
     "--make-bed writes them"},
    {".bed too long", {{"s.bed", kBed + "\x00"s}}, plink_options,
     "@/s.bed: the file holds 10 bytes, but the 3 SNPs of the .bim file and the 5 individuals of the .fam file "
     "need 3 + 3 x 2 = 9; the three files do not belong together"},
    {".bed truncated", {{"s.bed", kShortBed}}, plink_options,
     "@/s.bed: the file is truncated: it holds 8 bytes, but the 3 SNPs of the .bim file and the 5 individuals of "
     "the .fam file need 3 + 3 x 2 = 9"},
    {".bed shorter than its magic", {{"s.bed", "\x6c\x1b"s}}, plink_options,
     "@/s.bed: the file is truncated: it holds 2 bytes, fewer than the 3 that start a .bed file"},
    {".bed a directory", {{"s.bed", "<dir>"}}, plink_options, "@/s.bed: cannot read the .bed file: Is a directory"},
    {".fam missing", {{"s.fam", "<none>"}}, plink_options,
     "@/s.fam: cannot read the .fam file: No such file or directory"},
    {".fam line too short", {{"s.fam", replace_line(kFam, 2, "f1 i2 0 0 2")}}, plink_options,
     "@/s.fam:2: the line holds 5 fields; a line of this file has 6: FID IID father mother sex phenotype"},
    {".bim line too short", {{"s.bim", replace_line(kBim, 3, "2 rs3 0.5 300 G")}}, plink_options,
     "@/s.bim:3: the line holds 5 fields; a line of this file has 6: chromosome ID cM position A1 A2"},
    {".fam duplicate", {{"s.fam", replace_line(kFam, 4, "f1 i1 0 0 2 2")}}, plink_options,
     "@/s.fam:4: the individual 'f1 i1' appears twice (first on line 1)"},
    {".fam phenotype a word", {{"s.fam", replace_line(kFam, 2, "f1 i2 0 0 2 case")}}, plink_options,
     "@/s.fam:2:13: the value 'case' in column 6 (phenotype) is not a number (a missing value is written NA, . "
     "or -9)"},
    // Tables
    {"a header without FID IID", {{"p.txt", "ID trait\ni1 1\n"}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/p.txt:1: the first line is neither a header (FID IID and the column names, as PLINK writes it) nor an "
     "individual's (FID IID and values): it holds 2 fields"},
    {"empty table", {{"p.txt", "\n\n"}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/p.txt: the phenotype file holds no line"},
    {"no data column", {{"p.txt", "FID IID\nf1 i1\n"}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/p.txt:1: the header has no column after FID IID"},
    {"no such trait column", {{"p.txt", kPheno}}, with([](InputOptions& o, const std::string& d) {
         o.pheno = d + "/p.txt";
         o.pheno_name = "bmi";
     }),
     "@/p.txt:1: there is no column 'bmi' for --pheno-name (the columns are: trait; a number picks one by position, "
     "counted from 1 after FID IID)"},
    {"a trait column number past the last", {{"p.txt", kPheno}}, with([](InputOptions& o, const std::string& d) {
         o.pheno = d + "/p.txt";
         // Taken as a position because no column bears this name; with only one column after FID
         // IID, position 2 is one too far.
         o.pheno_name = "2";
     }),
     "@/p.txt:1: --pheno-name 2: the file has 1 column after FID IID (a number picks one of them, counted from 1)"},
    {"no such factor column", {{"e.txt", "FID IID e1 e2\nf1 i1 1 2\n"}}, with([](InputOptions& o, const std::string& d) {
         o.env = d + "/e.txt";
         // e2 exists and e3 does not, so the message must pick out the missing name and not simply
         // report the first.
         o.env_names = {"e2", "e3"};
     }),
     "@/e.txt:1: there is no column 'e3' for --env-name (the columns are: e1 e2; a number picks one by position, "
     "counted from 1 after FID IID)"},
    {"trait a word", {{"p.txt", replace_line(kPheno, 3, "f1 i2 abc")}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/p.txt:3:7: the value 'abc' in column trait is not a number (a missing value is written NA, . or -9)"},
    {"covariate infinite", {{"c.txt", "FID IID age\nf1 i1 inf\n"}}, with([](InputOptions& o, const std::string& d) { o.covar = d + "/c.txt"; }),
     "@/c.txt:2:7: the value 'inf' in column age is not a finite number"},
    {"a line longer than the header", {{"p.txt", replace_line(kPheno, 3, "f1 i2 2 7")}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/p.txt:3: the line holds 4 fields, the header 3"},
    {"table duplicate", {{"p.txt", replace_line(kPheno, 4, "f1 i1 3")}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/p.txt:4: the individual 'f1 i1' appears twice (first on line 2)"},
    {"no individual left", {{"p.txt", "FID IID trait\ni1 f1 1\n"}}, with([](InputOptions& o, const std::string& d) { o.pheno = d + "/p.txt"; }),
     "@/s.bed: no individual of the genotype file is in @/p.txt: the genotype file has 'f1 i1', 'f1 i2', ..., the "
     "table 'i1 f1' (matched by FID and IID)"},
    {"no individual left, values missing", {{"c.txt", "FID IID age\nf1 i1 NA\nf1 i2 .\nf3 i4 -9\nf3 i5 NA\n"}},
     with([](InputOptions& o, const std::string& d) { o.covar = d + "/c.txt"; }),
     "@/s.bed: no individual is left: 1 not in @/c.txt, 4 with a missing trait, factor or covariate value"},
    {"forced binary, another value", {{"p.txt", "FID IID trait\nf1 i1 1\nf1 i2 2\nf2 i3 3.5\nf3 i4 0\n"}}, with([](InputOptions& o, const std::string& d) {
         o.pheno = d + "/p.txt";
         o.binary = 1;
     }),
     "@/p.txt:4: the trait value 3.5 is neither 0/1 nor 1/2 (control/case) coded, but the trait is set to be binary"},
    // SNP choice
    {"empty SNP list", {{"x.txt", "\n \n"}}, with([](InputOptions& o, const std::string& d) { o.extract = d + "/x.txt"; }),
     "@/x.txt: the SNP list holds no ID"},
    {"no chosen SNP there", {}, with([](InputOptions& o, const std::string&) { o.snps = {"rs9", "rs8"}; }),
     "@/s.bed: none of the 2 chosen SNPs is in the file (the first: rs9)"},
    // Options
    {"both genotype inputs", {}, with([](InputOptions& o, const std::string& d) { o.vcf = d + "/v.vcf"; }),
     "give the genotypes either with --bfile or with --vcf"},
    {"no genotype input", {}, [](InputOptions&, const std::string&) {}, "no genotypes: give --bfile PREFIX or --vcf FILE"},
    {"VCF without a trait table", {}, [](InputOptions& o, const std::string& d) { o.vcf = d + "/v.vcf"; },
     "@/v.vcf: a VCF holds no trait: give the trait table with --pheno FILE"},
    {"--gp with PLINK", {}, with([](InputOptions& o, const std::string&) { o.gp = true; }),
     "--gp reads genotype probabilities of a VCF and needs --vcf"},
    {"factor names without a table", {}, with([](InputOptions& o, const std::string&) { o.env_names = {"age"}; }),
     "--env-name needs --env FILE"},
    // VCF
    {"VCF without GT", {{"v.vcf", "##fileformat=VCFv4.2\n##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n1\t10\trs1\tA\tG\t.\t.\t.\t.\t.\t.\n"}},
     vcf_options, "@/v.vcf: the header declares no FORMAT/GT (genotype calls); --gp reads FORMAT/GP instead", true},
    {"--gp without GP", {{"v.vcf", "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"x\">\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n"}},
     [](InputOptions& o, const std::string& d) {
         vcf_options(o, d);
         // The header of this case does declare GT, so the absent GP is the only thing left to
         // complain about.
         o.gp = true;
     },
     "@/v.vcf: --gp reads FORMAT/GP, which the header does not declare", true},
    {"haploid call", {{"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1\n"}}, vcf_options,
     "@/v.vcf: site rs1, sample b: the call has 1 allele; tovik reads diploid calls only", true},
    {"triploid call", {{"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1/1\t0/0\n"}}, vcf_options,
     "@/v.vcf: site rs1, sample a: the call has 3 alleles; tovik reads diploid calls only", true},
    {"allele beyond ALT", {{"v.vcf", kVcfHead + "1\t10\t.\tA\tG\t.\t.\t.\tGT\t0/0\t0/2\n"}}, vcf_options,
     "@/v.vcf: site 1:10:A:G, sample b: the call names allele 2 of a biallelic site", true},
    {"GP of two values", {{"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT:GP\t./.:0.5,0.5\t0/0:1,0\n"}}, vcf_options,
     "@/v.vcf: site rs1, sample a: FORMAT/GP holds 2 values; a biallelic diploid site has 3", true},
    {"GP of four values", {{"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/1:.\t./.:1,0,0,0\n"}}, vcf_options,
     "@/v.vcf: site rs1, sample b: FORMAT/GP holds 4 values; a biallelic diploid site has 3", true},
    {"GP not finite", {{"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT:GP\t./.:0.5,nan,0.5\t0/0\n"}}, vcf_options,
     "@/v.vcf: site rs1, sample a: the probability nan is not a finite number", true},
    {"a short record", {{"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n1\t20\trs2\tA\tG\t.\t.\t.\tGT\t0/1\n"}},
     vcf_options,
     "@/v.vcf: the record after site rs1 cannot be read (a malformed or truncated file; htslib's own message says "
     "more)",
     true},
    {"duplicate sample", {{"v.vcf", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\ta\n"}},
     vcf_options, "@/v.vcf: the VCF header cannot be read (htslib's own message says why)", true},
    {"VCF without samples", {{"v.vcf", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n"}},
     vcf_options, "@/v.vcf: the VCF holds no sample (no genotype columns after FORMAT)", true},
    {"not a VCF", {{"v.vcf", "hello\nworld\n"}}, vcf_options, "@/v.vcf: not a VCF or BCF file", true},
    {"VCF missing", {{"v.vcf", "<none>"}}, vcf_options, "@/v.vcf: cannot read the VCF file: No such file or directory",
     true},
    {"VCF samples in no table", {{"vp.txt", "FID IID t\nx c 1\ny d 2\nz e 3\n"}}, vcf_options,
     "@/v.vcf: no individual of the genotype file is in @/vp.txt: the genotype file has 'a', 'b', the table 'c', "
     "'d', ... (VCF samples are matched to the IID alone; --id-delim C splits names such as FID_IID at the first C "
     "into FID and IID)",
     true},
    {"--id-delim, FIDs that differ",
     {{"v.vcf", replace_line(kVcfHead, 5, "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tx_a\ty_b") +
                    "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"},
      {"vp.txt", "FID IID t\nx b 1\ny a 2\n"}},
     [](InputOptions& o, const std::string& d) {
         vcf_options(o, d);
         // Splits x_a and y_b into x a and y b. The table holds x b and y a, so both IIDs occur in
         // it and matching by IID alone would succeed; only the FIDs make this case fail.
         o.id_delim = '_';
     },
     "@/v.vcf: no individual of the genotype file is in @/vp.txt: the genotype file has 'x a', 'y b', the table "
     "'x b', 'y a' (matched by FID and IID, the sample names split at their first '_' by --id-delim)",
     true},
    {"--id-delim, a name without it", {}, [](InputOptions& o, const std::string& d) {
         vcf_options(o, d);
         // The good VCF is used unchanged: its sample names a and b hold no underscore, and the
         // first of them is reported.
         o.id_delim = '_';
     },
     "@/v.vcf: the sample name 'a' does not split at its first '_' into an FID and an IID (--id-delim _)", true},
    {"--id-delim with PLINK", {}, with([](InputOptions& o, const std::string&) { o.id_delim = '_'; }),
     "--id-delim splits VCF sample names and needs --vcf"},
    {"duplicate IID for a VCF", {{"v.vcf", kVcfHead}, {"vp.txt", "FID IID t\nx a 1\ny a 2\n"}}, vcf_options,
     "@/vp.txt:3: the IID 'a' appears twice (first on line 2); VCF samples are matched by IID alone", true},
};

// Replaces each @ and not just the first, as a message can name two files, such as the genotype
// file and the table. An expected message can therefore hold no literal @.
std::string expand(const std::string& text, const std::string& dir) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += dir;
        else out += c;
    }
    return out;
}

TEST(StudyInputErrors, EachNamesTheFileAndTheFault) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Moves on to the next case; GTEST_SKIP would leave the whole test and lose the PLINK and
        // table cases as well.
        if (c.needs_htslib && !vcf_supported()) continue;
        // A new directory for each case, so that no file of an earlier one can stand in for a file
        // this case leaves out.
        testing::TempDir dir;
        // The good set for both kinds of input is written whichever one the case reads; the
        // options decide which files are opened.
        std::map<std::string, std::string> files = {{"s.fam", kFam},
                                                    {"s.bim", kBim},
                                                    {"s.bed", kBed},
                                                    {"v.vcf", kVcfHead + "1\t10\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"},
                                                    {"vp.txt", kVcfPheno}};
        // Assignment replaces a good file of the same name or adds a new one such as p.txt; insert
        // would keep the good file and the fault would never reach the reader.
        for (const auto& [name, content] : c.files) files[name] = content;
        for (const auto& [name, content] : files) {
            if (content == "<none>") continue;
            if (content == "<dir>") ASSERT_EQ(::mkdir((dir.path() + "/" + name).c_str(), 0700), 0);
            else dir.write(name, content);
        }
        InputOptions o;
        c.options(o, dir.path());
        try {
            load_study(o);
            // Reached only if load_study returns. It records a failure without leaving the test,
            // so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            EXPECT_EQ(e.message, expand(c.message, dir.path()));
        }
    }
}

}  // namespace
}  // namespace tovik::io
