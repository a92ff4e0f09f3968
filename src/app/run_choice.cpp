/*
 * Settles which sampler, model and permutation scheme a run uses, and keeps with each value the
 * source it came from. choose_run takes the sampler first, lets the model default depend on it and
 * the permutation default on the model, then passes the result to refuse. The later functions only
 * read the finished RunChoice: job_of translates it for the run layer, refuse_job_options checks
 * the remaining options against it, and covariates_way and study_default_note word messages from
 * it.
 */
#include "app/run_choice.hpp"

#include "util/console.hpp"

namespace tovik {

namespace {

// Fast and informed count as one group here. The refusals and runs_logistic both rest on this
// test, so a new SamplerKind would be taken as able to run tempering and the logistic model.
bool packed(SamplerKind s) { return s != SamplerKind::Classic; }

// The refusals of options that do not go together, or that the trait cannot have.
void refuse(const CommandLine& cl, const InputFacts& facts, const RunChoice& c) {
    // The trait is checked before the sampler, so --model logistic on a quantitative trait with
    // the classic sampler is reported as a trait error.
    const bool logistic = c.model.value == BinaryModel::Logistic;
    if (logistic && !facts.binary_trait)
        throw UserError{facts.trait_origin + (cl.study_inputs()
                                                  ? ": --model logistic needs a 0/1 trait (use --trait binary)"
                                                  : ": --model logistic needs a 0/1 trait, and binary_trait is 0 "
                                                    "(use options line 20 = 1)")};
    // Tests that the option was given, not its value: even --tempering 1 is refused with the
    // classic sampler.
    if (cl.tempering && !packed(c.sampler.value))
        throw UsageError{"--tempering works with --sampler fast or informed only"};
    if (logistic && !runs_logistic(c.sampler.value))
        throw UsageError{
            "--model logistic works with --sampler fast or informed (the classic sampler has "
            "no logistic model)"};
    // Only an explicit --permute null-model can get here, since choose_run picks that scheme by
    // default only together with the logistic model. A quantitative trait passes.
    if (packed(c.sampler.value) && c.permute.value == PermutationScheme::NullModel && !logistic && facts.binary_trait) {
        // The user may never have typed a sampler, so the message names the default in words
        // instead of quoting an option that was not given.
        const std::string sampler = c.sampler.from == ChoiceSource::StudyInputs
                                        ? std::string("the informed sampler, the default for study inputs,")
                                        : std::string("--sampler ") + sampler_name(c.sampler.value);
        throw UsageError{
            "--permute null-model of a 0/1 trait is not yet available with " + sampler +
            " and the written Bernoulli model: use --model logistic, --sampler classic, or --permute trait"};
    }
    // The residual default is taken for quantitative traits only, so this too answers an explicit
    // --permute.
    if (c.permute.value == PermutationScheme::Residuals && facts.binary_trait)
        throw UserError{facts.trait_origin +
                        ": --permute residuals needs a quantitative trait: a 0/1 "
                        "trait has no residual to permute (use --permute trait)"};
}

}  // namespace

bool runs_logistic(SamplerKind sampler) { return packed(sampler); }

Chosen<SamplerKind> choose_sampler(const CommandLine& cl) {
    if (cl.sampler) return {*cl.sampler, ChoiceSource::Given};
    if (cl.study_inputs()) return {SamplerKind::Informed, ChoiceSource::StudyInputs};
    return {SamplerKind::Classic, ChoiceSource::Written};
}

RunChoice choose_run(const CommandLine& cl, const InputFacts& facts) {
    RunChoice c;
    // Must come first: the model default below asks whether this sampler runs the logistic model.
    c.sampler = choose_sampler(cl);
    // Study inputs always get per-run streams, whatever the thread options say, and so pass the
    // checkpoint test in refuse_job_options.
    c.per_run_streams = cl.per_run_streams() || cl.study_inputs();
    // A 0/1 study with covariates: the model that uses them, where the
    // sampler runs it, and the permutations that respect them.
    const bool adjusted_study = cl.study_inputs() && facts.binary_trait && facts.covariates;
    // An option wins even over a study default. A 0/1 study with covariates and --sampler classic
    // matches neither branch: it keeps the Bernoulli model, and with it the shuffled trait, both
    // marked Written.
    if (cl.model) c.model = {*cl.model, ChoiceSource::Given};
    else if (adjusted_study && runs_logistic(c.sampler.value))
        c.model = {BinaryModel::Logistic, ChoiceSource::StudyInputs};
    // A quantitative study with covariates: residual permutations, which
    // keep the covariates' effect in every permuted trait (a shuffled trait
    // loses it, and its runs then find more than the observed one).
    if (cl.permute) c.permute = {*cl.permute, ChoiceSource::Given};
    else if (adjusted_study && c.model.value == BinaryModel::Logistic)
        c.permute = {PermutationScheme::NullModel, ChoiceSource::StudyInputs};
    else if (cl.study_inputs() && !facts.binary_trait && facts.covariates)
        c.permute = {PermutationScheme::Residuals, ChoiceSource::StudyInputs};
    // Runs after the defaults are filled in, because the refusals compare the final values with
    // each other, not just the options typed.
    refuse(cl, facts, c);
    return c;
}

void refuse_job_options(const CommandLine& cl, const RunChoice& c) {
    // Giving the checkpoint interval alone is enough to be refused. The choice must come from
    // choose_run, which sets per_run_streams.
    if ((cl.checkpoint || cl.resume || cl.checkpoint_every_given) && !c.per_run_streams)
        throw UsageError{
            "--checkpoint and --resume need per-run streams (add --threads N): the classic single "
            "stream cannot be continued"};
    if (cl.report && !cl.out) throw UsageError{"--report needs --out PREFIX (the page is built from its tables)"};
}

JobSettings job_of(const CommandLine& cl, const RunChoice& c) {
    JobSettings job;
    job.chains = cl.chains.value_or(1);
    job.permute = c.permute.value;
    // Fast and informed share one engine value; job.informed on the next line is what tells them
    // apart.
    job.sampler = c.sampler.value == SamplerKind::Classic ? JobSettings::Sampler::classic : JobSettings::Sampler::fast;
    job.informed = c.sampler.value == SamplerKind::Informed;
    job.tempering = cl.tempering.value_or(1);
    // With study inputs the header names the sampler, the classic one too.
    job.name_sampler = cl.study_inputs();
    if (c.sampler.from == ChoiceSource::StudyInputs) job.sampler_note = "the default for study inputs";
    return job;
}

std::string covariates_way(const CommandLine& cl, const RunChoice& c, const InputFacts& facts) {
    // Past this guard the result is not empty for a choice made by choose_run: a study with a
    // sampler that runs the logistic model lacks it only if --model said so.
    if (!facts.binary_trait || !facts.covariates || c.model.value == BinaryModel::Logistic) return "";
    std::string way;
    // Data files under the classic sampler get "--sampler informed --model logistic". A study with
    // --sampler classic and no --model gets only the first, as the logistic model then follows by
    // default.
    if (!runs_logistic(c.sampler.value)) way = "--sampler informed";
    // Study inputs take the logistic model by default where the sampler runs
    // it, unless --model says otherwise.
    if (!cl.study_inputs() || c.model.from == ChoiceSource::Given)
        way += (way.empty() ? "" : " ") + std::string("--model logistic");
    return way;
}

const char* sampler_name(SamplerKind s) {
    switch (s) {
        case SamplerKind::Fast: return "fast";
        case SamplerKind::Informed: return "informed";
        // Classic leaves the switch for the return below, which also gives the function a result
        // after the last case.
        case SamplerKind::Classic: break;
    }
    return "classic";
}

const char* model_name(BinaryModel m) { return m == BinaryModel::Logistic ? "logistic" : "bernoulli"; }

const char* source_name(ChoiceSource s) {
    switch (s) {
        case ChoiceSource::Given: return "given";
        case ChoiceSource::StudyInputs: return "study inputs";
        case ChoiceSource::Written: break;
    }
    return "default";
}

std::string study_default_note(const RunChoice& c) {
    std::string options;
    int n = 0;
    // Adds an option only if the study inputs chose it; n counts those added, for the spacing here
    // and for singular or plural below.
    const auto add = [&](const auto& chosen, const std::string& option) {
        if (chosen.from != ChoiceSource::StudyInputs) return;
        options += (n++ > 0 ? " " : "") + option;
    };
    add(c.sampler, std::string("--sampler ") + sampler_name(c.sampler.value));
    add(c.model, std::string("--model ") + model_name(c.model.value));
    add(c.permute, std::string("--permute ") + scheme_name(c.permute.value));
    if (n == 0) return "";
    // A reason that lies in the trait takes precedence over the plain "study inputs", even when
    // the sampler was defaulted as well.
    const bool for_trait = c.model.from == ChoiceSource::StudyInputs || c.permute.from == ChoiceSource::StudyInputs;
    std::string why = n == 1 ? "the default for " : "defaults for ";
    // Tried in order. The last wording is left for null-model draws chosen by default after the
    // user gave --model logistic.
    why += !for_trait                                        ? "study inputs"
           : c.model.from == ChoiceSource::StudyInputs       ? "a 0/1 trait with covariates"
           : c.permute.value == PermutationScheme::Residuals ? "a quantitative trait with covariates"
                                                             : "the logistic model with covariates";
    if (c.sampler.from == ChoiceSource::StudyInputs) why += "; --sampler classic gives the written chain";
    return "study inputs: " + options + " (" + why + ")";
}

}  // namespace tovik
