// Shared pieces of the move tests: flat studies, generator comparisons and a
// fixture that builds a record and places risk sets into it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/matrix.hpp"
#include "model/settings.hpp"
#include "support.hpp"
#include "util/rng.hpp"

namespace tovik::testing {

// The conditions of a risk set: (parameter, value) in list order.
using Conditions = std::vector<std::pair<int, float>>;

// Trait values and every drawable mean coincide (the trait range is one
// float step wide), so no change of conditions changes the likelihood.
Settings flat_settings(int individuals, int snps, int envs);

// Trait 1, SNPs 1 + (i + q) % 3 and factors 1 + (i + 2e) % 6 of each
// individual i.
std::string flat_study(int snps, int envs, int individuals = 6);

// True when both generators give the same next outputs.
bool same_stream(Rng a, Rng b);

// First generator from seeds 1, 2, ... that `want` accepts.
Rng find_rng(const std::function<bool(Rng)>& want);

class MoveTest : public ::testing::Test {
protected:
    Harness h;
    std::unique_ptr<Matrix> m;

    void build(const Settings& s, const std::string& data, int four = 0);
    // Assignment and likelihood of the current conditions, in both halves.
    void settle();
    // Appends a risk set with these conditions and mean to both halves and
    // settles. Without clear_values the values of the slot's other
    // parameters stay as they were.
    void add_set(const Conditions& conds, float mean, bool clear_values = true);
    // Uniform draws of the acceptance step when `move` runs on a copy of the
    // record with its current log-likelihood raised by `shift`, `own`
    // replaying the move's other draws; valid where the move leaves the
    // likelihood unchanged: 0 when r >= shift, 1 below, -1 for neither.
    int test_draws(const std::function<void(Matrix&)>& move, const std::function<void(Rng&)>& own, float shift);
    // The log-ratio `move` passes to the acceptance step lies within 1e-4 of r.
    void expect_log_ratio(const std::function<void(Matrix&)>& move, const std::function<void(Rng&)>& own, double r);
};

}  // namespace tovik::testing
