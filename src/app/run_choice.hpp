// The chain a run uses: its sampler, its model of a 0/1 trait and its
// permutation scheme, chosen in one place from the command line and what the
// inputs are. Data files keep the written choice (the classic record, the
// Bernoulli model, the trait shuffled) unless an option says otherwise; study
// inputs default to the informed sampler and, for a 0/1 trait with
// covariates, to the logistic model with null-model draws. From the choice
// comes the job the run layer takes (enums: nothing below app/ reads an
// option's string), and here are the refusals of what does not go together.
#pragma once
#include <string>

#include "app/command_line.hpp"
#include "run/job.hpp"

namespace tovik {

// Where a choice came from.
enum class ChoiceSource : unsigned char {
    Written,     // no option: the written default (data files, and what study inputs do not change)
    Given,       // the command line's option
    StudyInputs  // no option: the default for study inputs
};

template <class T>
struct Chosen {
    T value;
    ChoiceSource from;
};

// What the inputs say, as far as the choice depends on it (whether they
// are study inputs the command line says).
struct InputFacts {
    bool binary_trait = false;
    bool covariates = false;
    std::string trait_origin;  // where the trait's kind was chosen, as refusals name it
};

struct RunChoice {
    Chosen<SamplerKind> sampler{SamplerKind::Classic, ChoiceSource::Written};
    Chosen<BinaryModel> model{BinaryModel::Bernoulli, ChoiceSource::Written};
    Chosen<PermutationScheme> permute{PermutationScheme::Trait, ChoiceSource::Written};
    bool per_run_streams = false;
    bool any_study_default() const {
        return sampler.from == ChoiceSource::StudyInputs || model.from == ChoiceSource::StudyInputs ||
               permute.from == ChoiceSource::StudyInputs;
    }
};

// The sampler alone (it decides how study inputs are read, before their
// trait is known): --sampler, else informed for study inputs, else classic.
Chosen<SamplerKind> choose_sampler(const CommandLine& cl);

// The whole choice. Throws UsageError for options that do not go together
// and UserError for an option the trait cannot have (naming
// facts.trait_origin).
RunChoice choose_run(const CommandLine& cl, const InputFacts& facts);

// The options that go with a run in some modes only, refused once the
// choice is made (UsageError): checkpoints need per-run streams, --report
// needs --out.
void refuse_job_options(const CommandLine& cl, const RunChoice& choice);

// The job as the run layer takes it, in per-run streams: the permutation
// scheme, the engine (the classic record or the fast sampler, with its
// informed proposals and tempered replicas), the chains per run, and how
// the header names the sampler. The seed, threads and checkpoint states
// are the driver's.
JobSettings job_of(const CommandLine& cl, const RunChoice& choice);

// Whether the sampler runs the logistic model (tempered or not).
bool runs_logistic(SamplerKind sampler);

// A 0/1 trait with covariates under a model that does not use them (the
// Bernoulli model): the options that run the logistic model instead, which
// uses them ("--sampler informed", "--model logistic" or both, as the choice
// needs), for the warning that says so; empty where the covariates are used
// or there are none.
std::string covariates_way(const CommandLine& cl, const RunChoice& choice, const InputFacts& facts);

// "classic", "fast", "informed"; "bernoulli", "logistic"; and where a
// choice came from as the log says it: "default", "given", "study inputs".
const char* sampler_name(SamplerKind s);
const char* model_name(BinaryModel m);
const char* source_name(ChoiceSource s);

// The line on standard error when a study-input default was applied
// (without "tovik: "); empty when none was.
std::string study_default_note(const RunChoice& choice);

}  // namespace tovik
