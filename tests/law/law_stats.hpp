// Batch-means z-scores of chain averages against expected values, with one
// multiple-testing correction over every test function of the law tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tovik::testing {

// False-alarm rate of one CI run over all law tests, and the number of test
// cases that share it (each case gets an equal part; Holm within a case).
inline constexpr double kLawFalseAlarm = 1e-3;
inline constexpr int kLawCases = 51;
inline constexpr double kLawCaseAlpha = kLawFalseAlarm / kLawCases;

// Samples of a run of the test, scaled down under the sanitizers.
int law_samples(int n);

// A seed of the test: `base`, moved by TOVIK_LAW_SEED where set (for runs
// of the suite on other streams).
std::uint32_t law_seed(std::uint32_t base);

// Mean of a series with its standard error from `batches` batch means.
struct BatchMean {
    double mean = 0, se = 0, df = 1;
};
BatchMean batch_mean(const std::vector<double>& x, int batches = 50);

// Two-sided tail probability of Student's t with df degrees of freedom.
double t_two_sided(double t, double df);

// Test functions of one case: a chain average against an exact value, or
// against the average of independent draws.
class LawChecks {
public:
    explicit LawChecks(std::string title) : title_(std::move(title)) {}
    // `departure`: the reason when the function is a known departure of the
    // engine (printed, left out of the test).
    void against_value(const std::string& name, const std::vector<double>& chain, double expected,
                       const std::string& departure = {});
    void against_draws(const std::string& name, const std::vector<double>& chain, const std::vector<double>& draws,
                       const std::string& departure = {});
    // Holm's step-down at level alpha over the case's functions; every
    // function is printed with its z-score; returns the names rejected.
    std::vector<std::string> rejected(double alpha = kLawCaseAlpha) const;

private:
    struct Row {
        std::string name;
        double estimate, expected, se, z, p;
        std::string departure;
    };
    std::string title_;
    std::vector<Row> rows_;
};

}  // namespace tovik::testing
