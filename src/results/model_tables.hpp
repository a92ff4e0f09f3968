// The rows of the inclusion, pairs and risk-set tables of one data file,
// from the merged tally of its unpermuted run.
#pragma once
#include <string>
#include <vector>

#include "results/atomic_file.hpp"
#include "results/model_tally.hpp"
#include "results/inclusion_batches.hpp"
#include "results/study_info.hpp"
#include "stats/parameter_p_values.hpp"

namespace tovik {

std::string inclusion_header();
std::string pairs_header();
std::string risksets_header();

// `file_index` from 1. The tally's sizes give the parameters; names come
// from `study`.
// The inclusion rows (one per parameter, without their end of line) up to
// the columns of the permutation runs, which write_inclusion_rows adds.
std::vector<std::string> inclusion_rows(int file_index, const StudyInfo& study, const ModelTally& tally);
struct InclusionColumns {
    ParameterPValues p;
    const RunInclusion* posterior = nullptr;              // run 0's counts
    const InclusionBatches* posterior_batches = nullptr;  // and batches
    const InclusionSide* prior = nullptr;                 // the prior side's; null: none made
};
void write_inclusion_rows(AtomicFile& out, const std::vector<std::string>& rows, const InclusionColumns& more);
void write_pairs_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally);
void write_risksets_rows(AtomicFile& out, int file_index, const StudyInfo& study, const ModelTally& tally, int top);

// A definition as text: `snp3=6 & factor2>=`; with medians, each factor's
// median threshold after its direction.
std::string definition_text(const std::string& key, const StudyInfo& study, int nr_snp,
                            const DefinitionTally* medians = nullptr);

// The `top` most frequent definitions, highest first (ties by their text).
struct RankedDefinition {
    const std::string* key;
    const DefinitionTally* d;
    std::string text;  // definition_text without medians: the order of ties
};
std::vector<RankedDefinition> top_definitions(const StudyInfo& study, const ModelTally& tally, int top);

// The most frequent definition in words with its frequency and effect, for
// the line at the end of a run: `rs1=T/T in 64 % of samples, case fraction
// 0.65 vs 0.42, odds ratio 2.6 (2.0–3.4)`; `no risk set` without one.
std::string top_riskset_words(const StudyInfo& study, const ModelTally& tally);

// A definition as a reader takes it: each SNP with the genotypes it
// accepts (`rs1=C/T|T/T`, or codes `snp3=2|3` without alleles), each factor
// with its median threshold (`stratum>=0.39`).
std::string named_definition(const std::string& key, const StudyInfo& study, int nr_snp, const DefinitionTally& d);

}  // namespace tovik
