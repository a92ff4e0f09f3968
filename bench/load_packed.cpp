// Loads one study with load_packed_study and says what it holds:
//   load-packed --bfile PREFIX [--pheno FILE] [--env FILE] [--covar FILE]
//   load-packed --vcf FILE --pheno FILE ...
// One line on standard output: individuals, SNPs, the bytes of the study and
// of its genotype codes, bytes per genotype, and the seconds of the load.
#include <chrono>
#include <cstdio>
#include <string>

#include "io/packed_study.hpp"
#include "util/console.hpp"

int main(int argc, char** argv) {
    tovik::io::InputOptions o;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string name = argv[k], value = argv[k + 1];
        if (name == "--bfile") o.bfile = value;
        else if (name == "--vcf") o.vcf = value;
        else if (name == "--pheno") o.pheno = value;
        else if (name == "--env") o.env = value;
        else if (name == "--covar") o.covar = value;
        else {
            std::fprintf(stderr, "load-packed: unknown option '%s'\n", name.c_str());
            return 2;
        }
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const tovik::io::PackedStudy study = tovik::io::load_packed_study(o);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double genotypes = static_cast<double>(study.individuals()) * static_cast<double>(study.snps());
        std::printf(
            "individuals %lld snps %lld study_bytes %zu genotype_bytes %zu bytes_per_genotype %.4f "
            "missing_cells %lld seconds %.2f\n",
            static_cast<long long>(study.individuals()), static_cast<long long>(study.snps()), study.bytes(),
            study.genotypes.bytes(), static_cast<double>(study.bytes()) / genotypes,
            static_cast<long long>(genotypes) - static_cast<long long>(study.cells_called + study.cells_fixed_by_gp),
            seconds);
    } catch (const tovik::UserError& e) {
        std::fprintf(stderr, "load-packed: %s\n", e.message.c_str());
        return 1;
    }
    return 0;
}
