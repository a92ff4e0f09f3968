// The sampler, model and permutation scheme of a run: the written choice for
// data files, the study-input defaults, explicit options above both, and the
// refusals of combinations that cannot run.
#include <gtest/gtest.h>

#include "app/run_choice.hpp"
#include "util/console.hpp"

namespace tovik::testing {
namespace {

using S = SamplerKind;
using M = BinaryModel;
using P = PermutationScheme;
using F = ChoiceSource;

// The inputs: data files or a study, a quantitative or 0/1 trait, with
// covariates or without.
enum class In { Data, DataBinaryCovar, Quant, QuantCovar, Binary, BinaryCovar };

// Whatever is not one of the two data-file inputs counts as a study, so a new data-file enumerator
// must be named here. Both facts_of and line ask this function, which keeps the facts and the
// command line of a case about the same kind of input.
bool study(In in) { return in != In::Data && in != In::DataBinaryCovar; }

// Builds the facts directly instead of reading inputs, so a case depends on nothing but its
// enumerator. The trait_origin text matters: the refusals caused by the trait open with it, as in
// "opts.txt:20: --model logistic needs a 0/1 trait", so changing either string here also changes
// messages expected further down.
InputFacts facts_of(In in) {
    InputFacts f;
    f.binary_trait = in == In::DataBinaryCovar || in == In::Binary || in == In::BinaryCovar;
    f.covariates = in == In::DataBinaryCovar || in == In::QuantCovar || in == In::BinaryCovar;
    f.trait_origin = study(in) ? "the trait read by its values" : "opts.txt:20";
    return f;
}

// The options, then the inputs: a PLINK prefix or a data file.
CommandLine line(In in, std::vector<std::string> args) {
    // The inputs go last because an option word after a data file would be read as another file
    // name. For In::Data, {"--sampler", "fast"} becomes "--sampler fast study.dat"; for In::Quant
    // it becomes "--sampler fast --bfile study". The vector is taken by value, so the case's own
    // arguments stay as written and can be used for a second call.
    if (study(in)) args.insert(args.end(), {"--bfile", "study"});
    else args.emplace_back("study.dat");
    return parse_command_line(args);
}

// Each choice is checked as a value plus the source that won: Given beats StudyInputs, which beats
// Written. One given option can also change the default of another. For a 0/1 study with
// covariates, --model bernoulli makes the model Given, and the permutation scheme drops from
// NullModel by StudyInputs to Trait by Written, while the sampler stays Informed by StudyInputs.
TEST(RunChoice, DefaultsDependOnTheInputsAndOptionsWin) {
    struct Case {
        const char* name;
        In in;
        std::vector<std::string> args;
        // The source is part of the expectation because equal values can behave differently:
        // Classic by Written and Classic by Given are the same sampler, yet they differ in per_run
        // below.
        Chosen<S> sampler;
        Chosen<M> model;
        Chosen<P> permute;
        // False just for data files with no --sampler. Naming a sampler, even classic, turns
        // per-run streams on, and study inputs have them without any option.
        bool per_run;
        // The exact text of study_default_note, empty when no choice has the source StudyInputs.
        // It lists just the options that came from the study defaults, so a given one drops out.
        // The closing hint about --sampler classic appears when the sampler itself is such a
        // default: with --sampler fast the note begins at --model logistic and has no hint.
        const char* note;
        // A 0/1 trait's covariates under the Bernoulli model: the options
        // that use them.
        const char* covariates_way = "";
    };
    // The initializers are positional, so a new field belongs at the end with a default, as
    // covariates_way has. Cases that leave that field out still check it: they expect an empty
    // string.
    const Case cases[] = {
        {"data files as written",
         In::Data,
         {},
         {S::Classic, F::Written},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         false,
         ""},
        {"data files: no study default, even for a 0/1 trait with covariates",
         In::DataBinaryCovar,
         {"--sampler", "informed"},
         {S::Informed, F::Given},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         true,
         "",
         "--model logistic"},
        {"data files, a 0/1 trait with covariates as written",
         In::DataBinaryCovar,
         {},
         {S::Classic, F::Written},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         false,
         "",
         "--sampler informed --model logistic"},
        {"data files, --sampler classic",
         In::DataBinaryCovar,
         {"--sampler", "classic"},
         {S::Classic, F::Given},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         true,
         "",
         "--sampler informed --model logistic"},
        {"quantitative study",
         In::Quant,
         {},
         {S::Informed, F::StudyInputs},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         true,
         "study inputs: --sampler informed (the default for study inputs; --sampler classic gives the written chain)"},
        {"quantitative study with covariates: residual permutations",
         In::QuantCovar,
         {},
         {S::Informed, F::StudyInputs},
         {M::Bernoulli, F::Written},
         {P::Residuals, F::StudyInputs},
         true,
         "study inputs: --sampler informed --permute residuals (defaults for a quantitative trait with covariates; "
         "--sampler classic gives the written chain)"},
        {"quantitative study with covariates, --sampler classic: residual permutations",
         In::QuantCovar,
         {"--sampler", "classic"},
         {S::Classic, F::Given},
         {M::Bernoulli, F::Written},
         {P::Residuals, F::StudyInputs},
         true,
         "study inputs: --permute residuals (the default for a quantitative trait with covariates)"},
        {"0/1 study without covariates",
         In::Binary,
         {},
         {S::Informed, F::StudyInputs},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         true,
         "study inputs: --sampler informed (the default for study inputs; --sampler classic gives the written chain)"},
        {"0/1 study with covariates",
         In::BinaryCovar,
         {},
         {S::Informed, F::StudyInputs},
         {M::Logistic, F::StudyInputs},
         {P::NullModel, F::StudyInputs},
         true,
         "study inputs: --sampler informed --model logistic --permute null-model (defaults for a 0/1 trait with "
         "covariates; --sampler classic gives the written chain)"},
        {"--sampler classic: the written chain and model",
         In::BinaryCovar,
         {"--sampler", "classic"},
         {S::Classic, F::Given},
         {M::Bernoulli, F::Written},
         {P::Trait, F::Written},
         true,
         "",
         "--sampler informed"},
        {"--sampler classic --model bernoulli",
         In::BinaryCovar,
         {"--sampler", "classic", "--model", "bernoulli"},
         {S::Classic, F::Given},
         {M::Bernoulli, F::Given},
         {P::Trait, F::Written},
         true,
         "",
         "--sampler informed --model logistic"},
        {"--sampler fast runs the logistic model",
         In::BinaryCovar,
         {"--sampler", "fast"},
         {S::Fast, F::Given},
         {M::Logistic, F::StudyInputs},
         {P::NullModel, F::StudyInputs},
         true,
         "study inputs: --model logistic --permute null-model (defaults for a 0/1 trait with covariates)"},
        {"--model bernoulli",
         In::BinaryCovar,
         {"--model", "bernoulli"},
         {S::Informed, F::StudyInputs},
         {M::Bernoulli, F::Given},
         {P::Trait, F::Written},
         true,
         "study inputs: --sampler informed (the default for study inputs; --sampler classic gives the written chain)",
         "--model logistic"},
        {"--model logistic given: null-model draws by default",
         In::BinaryCovar,
         {"--model", "logistic", "--sampler", "fast"},
         {S::Fast, F::Given},
         {M::Logistic, F::Given},
         {P::NullModel, F::StudyInputs},
         true,
         "study inputs: --permute null-model (the default for the logistic model with covariates)"},
        {"--permute trait",
         In::BinaryCovar,
         {"--permute", "trait"},
         {S::Informed, F::StudyInputs},
         {M::Logistic, F::StudyInputs},
         {P::Trait, F::Given},
         true,
         "study inputs: --sampler informed --model logistic (defaults for a 0/1 trait with covariates; --sampler "
         "classic gives the written chain)"},
        {"--tempering: the logistic model, tempered",
         In::BinaryCovar,
         {"--tempering", "2"},
         {S::Informed, F::StudyInputs},
         {M::Logistic, F::StudyInputs},
         {P::NullModel, F::StudyInputs},
         true,
         "study inputs: --sampler informed --model logistic --permute null-model (defaults for a 0/1 trait with "
         "covariates; --sampler classic gives the written chain)"},
        {"--permute null-model of a quantitative study",
         In::QuantCovar,
         {"--permute", "null-model"},
         {S::Informed, F::StudyInputs},
         {M::Bernoulli, F::Written},
         {P::NullModel, F::Given},
         true,
         "study inputs: --sampler informed (the default for study inputs; --sampler classic gives the written chain)"},
        {"--permute residuals of a quantitative study",
         In::QuantCovar,
         {"--permute", "residuals"},
         {S::Informed, F::StudyInputs},
         {M::Bernoulli, F::Written},
         {P::Residuals, F::Given},
         true,
         "study inputs: --sampler informed (the default for study inputs; --sampler classic gives the written chain)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunChoice got = choose_run(line(c.in, c.args), facts_of(c.in));
        // Value and source are compared one by one, so a failure tells a wrong choice from a right
        // choice credited to the wrong source.
        EXPECT_EQ(got.sampler.value, c.sampler.value);
        EXPECT_EQ(got.sampler.from, c.sampler.from);
        EXPECT_EQ(got.model.value, c.model.value);
        EXPECT_EQ(got.model.from, c.model.from);
        EXPECT_EQ(got.permute.value, c.permute.value);
        EXPECT_EQ(got.permute.from, c.permute.from);
        EXPECT_EQ(got.per_run_streams, c.per_run);
        EXPECT_EQ(study_default_note(got), c.note);
        // The expected text holds what must still be added to the command line. With --sampler
        // classic on a 0/1 study with covariates, "--sampler informed" is enough, since the
        // logistic model then follows as the study default. With --model bernoulli given as well,
        // that default is blocked, so the text is "--sampler informed --model logistic".
        EXPECT_EQ(covariates_way(line(c.in, c.args), got, facts_of(c.in)), c.covariates_way);
        // The sampler alone is the one of the whole choice.
        EXPECT_EQ(choose_sampler(line(c.in, c.args)).value, c.sampler.value);
    }
}

TEST(RunChoice, RefusesCombinationsThatCannotRun) {
    // In these cases Usage marks options that conflict with each other or with the sampler or
    // model in force, and User marks an option that the trait itself rules out. The User messages
    // start with the trait's origin; the Usage messages do not.
    enum class Kind { Usage, User };
    struct Case {
        In in;
        std::vector<std::string> args;
        Kind kind;
        const char* message;
    };
    // Each case has to get past the other checks to reach its own refusal. --model logistic on
    // In::Data needs --sampler fast beside it, or the written classic sampler would be refused
    // before the quantitative trait is. In::DataBinaryCovar has a 0/1 trait, so there the classic
    // sampler is the one obstacle. In::Quant needs no sampler option because informed is its
    // default.
    const Case cases[] = {
        {In::Binary,
         {"--permute", "residuals"},
         Kind::User,
         "the trait read by its values: --permute residuals needs a quantitative trait: a 0/1 trait has no residual "
         "to permute (use --permute trait)"},
        {In::BinaryCovar,
         {"--sampler", "classic", "--model", "logistic"},
         Kind::Usage,
         "--model logistic works with --sampler fast or informed (the classic sampler has no logistic model)"},
        {In::DataBinaryCovar,
         {"--model", "logistic"},
         Kind::Usage,
         "--model logistic works with --sampler fast or informed (the classic sampler has no logistic model)"},
        {In::Quant,
         {"--model", "logistic"},
         Kind::User,
         "the trait read by its values: --model logistic needs a 0/1 trait (use --trait binary)"},
        {In::Data,
         {"--model", "logistic", "--sampler", "fast"},
         Kind::User,
         "opts.txt:20: --model logistic needs a 0/1 trait, and binary_trait is 0 (use options line 20 = 1)"},
        {In::Data, {"--tempering", "2"}, Kind::Usage, "--tempering works with --sampler fast or informed only"},
        {In::BinaryCovar,
         {"--sampler", "classic", "--tempering", "2"},
         Kind::Usage,
         "--tempering works with --sampler fast or informed only"},
        // The default sampler is named as the default, and the way out given.
        {In::Binary,
         {"--sampler", "fast", "--permute", "null-model"},
         Kind::Usage,
         "--permute null-model of a 0/1 trait is not yet available with --sampler fast and the written Bernoulli "
         "model: use --model logistic, --sampler classic, or --permute trait"},
        {In::BinaryCovar,
         {"--model", "bernoulli", "--permute", "null-model"},
         Kind::Usage,
         "--permute null-model of a 0/1 trait is not yet available with the informed sampler, the default for study "
         "inputs, and the written Bernoulli model: use --model logistic, --sampler classic, or --permute trait"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            // The result is dropped, since the throw is what is tested. Reaching the next line
            // means that the combination was accepted; ADD_FAILURE records this without ending the
            // test, so the remaining cases still run.
            choose_run(line(c.in, c.args), facts_of(c.in));
            ADD_FAILURE() << "not refused";
        } catch (const UsageError& e) {
            // Both handlers compare the kind as well as the message, so the right words thrown as
            // the wrong exception type still fail.
            EXPECT_EQ(c.kind, Kind::Usage);
            EXPECT_EQ(e.message, c.message);
        } catch (const UserError& e) {
            EXPECT_EQ(c.kind, Kind::User);
            EXPECT_EQ(e.message, c.message);
        }
    }
    // What the classic sampler runs stays open to it.
    EXPECT_NO_THROW(choose_run(line(In::QuantCovar, {"--sampler", "classic", "--permute", "null-model"}),
                               facts_of(In::QuantCovar)));
}

// The job the run layer gets from the choice: the engine as enums, and the
// header's naming of the sampler.
TEST(RunChoice, JobOfTheChoice) {
    using Sampler = JobSettings::Sampler;
    // The sampler is spread over two fields: informed is not a Sampler value of its own but
    // Sampler::fast with the informed flag set. Tempering and chains are 1 when their options are
    // absent.
    struct Case {
        const char* name;
        In in;
        std::vector<std::string> args;
        Sampler sampler;
        bool informed;
        int tempering, chains;
        P permute;
        // Follows the kind of input, not the options: true for the study cases and false for data
        // files, even when --sampler is given. The note after it is filled just where the sampler
        // came from the study defaults, so a given sampler is named without a source.
        bool name_sampler;
        const char* note;
    };
    // The first case gives --threads to show that per-run streams alone do not make the header
    // name the sampler.
    const Case cases[] = {
        {"data files as written", In::Data, {"--threads", "2"}, Sampler::classic, false, 1, 1, P::Trait, false, ""},
        {"data files, --sampler fast",
         In::Data,
         {"--sampler", "fast", "--chains", "3"},
         Sampler::fast,
         false,
         1,
         3,
         P::Trait,
         false,
         ""},
        {"data files, --sampler informed, tempered",
         In::Data,
         {"--sampler", "informed", "--tempering", "4"},
         Sampler::fast,
         true,
         4,
         1,
         P::Trait,
         false,
         ""},
        {"study inputs: informed by default, named with its source",
         In::Quant,
         {},
         Sampler::fast,
         true,
         1,
         1,
         P::Trait,
         true,
         "the default for study inputs"},
        {"study inputs, --sampler classic: named, no source",
         In::QuantCovar,
         {"--sampler", "classic"},
         Sampler::classic,
         false,
         1,
         1,
         P::Residuals,
         true,
         ""},
        {"study inputs, --sampler fast: no source",
         In::BinaryCovar,
         {"--sampler", "fast"},
         Sampler::fast,
         false,
         1,
         1,
         P::NullModel,
         true,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine cl = line(c.in, c.args);
        // The job is put together from the command line and the choice, so both must come from the
        // same cl; a choice made from another line would mix two runs.
        const JobSettings job = job_of(cl, choose_run(cl, facts_of(c.in)));
        EXPECT_EQ(job.sampler, c.sampler);
        EXPECT_EQ(job.informed, c.informed);
        EXPECT_EQ(job.tempering, c.tempering);
        EXPECT_EQ(job.chains, c.chains);
        EXPECT_EQ(job.permute, c.permute);
        EXPECT_EQ(job.name_sampler, c.name_sampler);
        EXPECT_EQ(job.sampler_note, c.note);
    }
}

// Options that go with a run in some modes only.
TEST(RunChoice, RefusesJobOptionsOutsideTheirMode) {
    struct Case {
        In in;
        std::vector<std::string> args;
        const char* message;  // empty: accepted
    };
    // Shared by three options: --checkpoint-every alone draws the same refusal, although the text
    // names just the other two.
    const char* const kStreams =
        "--checkpoint and --resume need per-run streams (add --threads N): the classic single stream cannot be "
        "continued";
    const char* const kReport = "--report needs --out PREFIX (the page is built from its tables)";
    // The accepted cases show the three ways to per-run streams: --threads, even with 1;
    // --sampler, even classic; and study inputs. The report rule does not depend on the streams:
    // --report is refused for data files and studies alike until --out is given.
    const Case cases[] = {
        {In::Data, {"--checkpoint", "c.ckpt"}, kStreams},
        {In::Data, {"--resume", "c.ckpt"}, kStreams},
        {In::Data, {"--checkpoint-every", "5"}, kStreams},
        {In::Data, {"--threads", "1", "--checkpoint", "c.ckpt"}, ""},
        {In::Data, {"--sampler", "classic", "--resume", "c.ckpt"}, ""},
        {In::Quant, {"--checkpoint", "c.ckpt"}, ""},  // study inputs run in per-run streams
        {In::Data, {"--report"}, kReport},
        {In::Quant, {"--report"}, kReport},
        {In::Quant, {"--report", "--out", "r"}, ""},
    };
    for (const Case& c : cases) {
        const CommandLine cl = line(c.in, c.args);
        std::string given;
        for (const std::string& a : cl.arguments) given += a + " ";
        SCOPED_TRACE(given);
        // Made outside the try block on purpose: these cases must pass choose_run, and a
        // UsageError from it should fail the test, not be compared with the message expected from
        // refuse_job_options.
        const RunChoice choice = choose_run(cl, facts_of(c.in));
        try {
            refuse_job_options(cl, choice);
            // Reached when nothing was refused, so a case that expects a refusal fails here and
            // prints the missing message. An accepted case that throws fails in the handler
            // instead, where its empty message is compared with the real one.
            EXPECT_STREQ(c.message, "");
        } catch (const UsageError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
}

}  // namespace
}  // namespace tovik::testing
