// PLINK 1 binary files: PREFIX.fam (individuals), PREFIX.bim (SNPs) and the
// SNP-major PREFIX.bed, of which only the chosen SNPs' blocks are read.
#pragma once
#include <string>

#include "io/genotype_block.hpp"
#include "io/table.hpp"

namespace tovik::io {

struct PlinkStudy {
    GenotypeBlock block;  // samples keyed "FID IID"
    Table fam_trait;      // the .fam phenotype (column 6); filled only when asked for
};

// Genotype code = 1 + copies of the .bim column 5 allele (A1). A SNP whose
// ID is "." is named CHR:POS:A2:A1 (as a VCF site CHROM:POS:REF:ALT). Throws
// UserError on a bad or truncated file, a short line or a duplicate
// individual.
// With GenotypeLayout::Packed the .bed is decoded word by word into
// block.packed and block.codes stays empty.
PlinkStudy read_plink(const std::string& prefix, const SnpChoice& choice, bool fam_trait,
                      GenotypeLayout layout = GenotypeLayout::Codes);

}  // namespace tovik::io
