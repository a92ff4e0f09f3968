// VCF and BCF (plain or bgzipped) through htslib: biallelic diploid sites,
// genotype code = 1 + copies of the ALT allele. Built only with htslib
// (TOVIK_HAVE_HTSLIB).
#pragma once
#include <string>

#include "io/genotype_block.hpp"

namespace tovik::io {

// Samples are keyed by their names; a site is named by its ID, or
// CHROM:POS:REF:ALT where the ID is ".". Sites that are not biallelic are
// skipped (one warning). A missing call with FORMAT/GP (else PL, else GL)
// gets a MissingCell of its probabilities; a "." there (for a sample or the
// whole site) is no probabilities. With `gp` a cell with GP comes from it:
// the genotype fixed by `threshold` (fixed_genotype), else missing with its
// probabilities; a cell without GP keeps its GT call. Throws UserError on a
// file htslib cannot read, a file without GT (or GP with `gp`), a call that
// is not diploid, a duplicate sample.
// With GenotypeLayout::Packed the codes go into block.packed, one site at a
// time, and block.codes stays empty.
GenotypeBlock read_vcf(const std::string& path, const SnpChoice& choice, bool gp, float threshold,
                       GenotypeLayout layout = GenotypeLayout::Codes);

// PL (phred-scaled likelihoods) and GL (log10 likelihoods) of the three
// genotypes as probabilities, normalised in double and rounded to float.
// GL gives none (false) when its largest value is not finite or one is NaN.
void probabilities_from_pl(const int pl[3], float p[3]);
bool probabilities_from_gl(const float gl[3], float p[3]);

}  // namespace tovik::io
