// A task run on a rank that did not run its study's first task: the study
// read again there and run 0's imputed genotypes sent as columns give the
// run the job on one machine prints. And the job's failures end it, even
// with chains that wait for a study that could not be read.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "app/options.hpp"
#include "run/job.hpp"
#include "run/task.hpp"
#include "support.hpp"

namespace tovik::testing {
namespace {

std::string example(const std::string& name) { return std::string(TOVIK_SOURCE_DIR) + "/examples/" + name; }

// The settings of an options file with some lines replaced (line -> value).
Settings settings_from(const TempDir& dir, const std::string& options, const std::map<int, std::string>& lines) {
    std::istringstream in(read_file(options));
    std::string line, text;
    for (int n = 1; std::getline(in, line); ++n) {
        const auto v = lines.find(n);
        text += (v == lines.end() ? line : v->second) + '\n';
    }
    std::ostringstream sink;
    Console con(sink, nullptr, sink);
    Settings set;
    set.the_optionfile = dir.write("changed.opt", text);
    apply_option_lines(read_option_lines(set.the_optionfile, con), set, sink);
    return set;
}

struct Publisher : StudyPublisher {
    void loaded(int, const StudyBase& s) override { study = s; }
    void imputed(int, ImputedStudy s) override { imputed_study = std::move(s.record); }
    StudyBase study;
    std::shared_ptr<const Matrix> imputed_study;
};

std::string text_of(SpillBuffer& b) {
    std::ostringstream s;
    b.copy_to(s);
    return s.str();
}

// What run j (> 0) prints in a job's output: from the end of the line of run
// j - 1 to the end of its own "permutation j " line.
std::string permutation_run(const std::string& out, int j) {
    const auto line_end = [&](const std::string& prefix) {
        const std::size_t p = out.find(prefix);
        return p == std::string::npos ? out.size() : out.find('\n', p) + 1;
    };
    const std::size_t begin = j == 1 ? line_end("# P(nm>0)= ") : line_end("permutation " + std::to_string(j - 1) + " ");
    return out.substr(begin, line_end("permutation " + std::to_string(j) + " ") - begin);
}

struct Case {
    std::string name;
    std::string options, data, missing;  // missing: the -m file, if any
    PermutationScheme scheme;
    bool has_missing;
};

TEST(RankStart, PermutationRunFromTheStudyReadAgain) {
    // Condition blocks in every run, 3 permutation runs of 300 sweeps.
    const std::map<int, std::string> short_runs = {{15, "3"},  {16, "300"}, {17, "100"},
                                                   {18, "20"}, {21, "3"},   {22, "0"}};
    const std::vector<Case> cases = {
        {"missing genotypes, probabilities from the file", "missing.opt", "missing.dat", "missing.gtp",
         PermutationScheme::Trait, true},
        {"missing genotypes imputed from the allele frequencies", "missing.opt", "missing.dat", "",
         PermutationScheme::Trait, true},
        {"no genotype missing, residuals permuted", "options.txt", "quantitative.dat", "", PermutationScheme::Residuals,
         false},
        {"no genotype missing, drawn from the null model", "options.txt", "quantitative.dat", "",
         PermutationScheme::NullModel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::map<int, std::string> lines = short_runs;
        lines[27] = c.missing.empty() ? "0" : "1";
        Settings set = settings_from(dir, example(c.options), lines);
        if (!c.missing.empty()) set.the_missingfile = example(c.missing);
        const JobSettings job{77, 3, 1, c.scheme};
        std::ostringstream out, err;
        Console con(out, nullptr, err);
        run_job(set, {example(c.data)}, job, con);

        const JobShape shape(set, job);
        const TaskContext cx{job, shape, nullptr};
        set.the_filename = example(c.data);
        // Run 0 as rank 0 runs it, and what it hands on.
        TaskRecord first(StreamKey{0, 0, 0}, set.max_riskset);
        Publisher published;
        run_first_task(cx, set, first, published);
        ASSERT_FALSE(first.failure);
        EXPECT_EQ(published.study.has_missing, c.has_missing);
        ASSERT_EQ(published.imputed_study != nullptr, c.has_missing);

        const StudyReadAgain again(cx, set, 0);
        EXPECT_EQ(again.study().has_missing, c.has_missing);
        const std::shared_ptr<const Matrix> from =
            c.has_missing ? with_genotypes(*again.study().base, genotype_columns(*published.imputed_study))
                          : again.study().base;
        for (int j = 1; j <= 3; ++j) {
            TaskRecord t(StreamKey{0, j, 0}, set.max_riskset);
            run_later_task(cx, set, t, *from, again.study().null_fit);
            ASSERT_FALSE(t.failure);
            std::ostringstream posterior;
            Console pc(posterior, nullptr, posterior);
            print_posterior(pc, set, j, t.tally);
            EXPECT_EQ(text_of(t.out_buf) + posterior.str(), permutation_run(out.str(), j)) << "run " << j;
        }
    }
}

TEST(RankStart, GenotypeColumnsOfAnotherSizeAreRefused) {
    TempDir dir;
    Settings set = settings_from(dir, example("options.txt"), {{21, "1"}});
    set.the_filename = example("quantitative.dat");
    const JobSettings job{1, 1, 1, PermutationScheme::Trait};
    const JobShape shape(set, job);
    const StudyReadAgain again(TaskContext{job, shape, nullptr}, set, 0);
    const std::vector<float> columns = genotype_columns(*again.study().base);
    EXPECT_EQ(columns.size(), 80u * 5u);
    std::vector<float> shorter(columns.begin(), columns.end() - 1);
    EXPECT_THROW(with_genotypes(*again.study().base, shorter), std::invalid_argument);
}

TEST(RankStart, StudyThatCannotBeReadAgainSaysWhy) {
    TempDir dir;
    Settings set = settings_from(dir, example("options.txt"), {});
    set.the_filename = dir.path() + "/absent.dat";
    const JobSettings job{1, 1, 1, PermutationScheme::Trait};
    const JobShape shape(set, job);
    try {
        const StudyReadAgain again(TaskContext{job, shape, nullptr}, set, 0);
        ADD_FAILURE() << "an absent data file was read";
    } catch (const UserError& e) {
        // The fatal diagnostic the first task would have printed.
        EXPECT_EQ(e.message.rfind("source/tovikclass ", 0), 0u) << e.message;
        EXPECT_NE(e.message.find(":file is not open"), std::string::npos) << e.message;
    }
}

// A job whose second study cannot be read, with chains waiting for it: the
// job ends with the output of the first study and the diagnostic.
TEST(RankStart, ChainsOfAStudyThatCannotBeReadDoNotHoldTheJob) {
    TempDir dir;
    const Settings set = settings_from(dir, example("options.txt"), {{16, "200"}, {17, "50"}, {18, "10"}, {21, "2"}});
    const std::string absent = dir.path() + "/absent.dat";
    for (int chains : {1, 3}) {
        SCOPED_TRACE(chains);
        const JobSettings job{5, 2, chains, PermutationScheme::Trait};
        std::ostringstream one, out, err;
        Console one_con(one, nullptr, err), con(out, nullptr, err);
        run_job(set, {example("quantitative.dat")}, job, one_con);
        auto ended = std::async(std::launch::async, [&] {
            try {
                run_job(set, {example("quantitative.dat"), absent}, job, con);
            } catch (const Exit& e) {
                return e.status;
            }
            return 0;
        });
        if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the job did not end";
            std::abort();
        }
        EXPECT_EQ(ended.get(), -1);
        const std::string head = one.str() + "# file: " + absent + "\n";
        EXPECT_EQ(out.str().substr(0, head.size()), head);
        const std::string tail = ":file is not open\n";
        ASSERT_GE(out.str().size(), head.size() + tail.size());
        EXPECT_EQ(out.str().substr(out.str().size() - tail.size()), tail);
    }
}

}  // namespace
}  // namespace tovik::testing
