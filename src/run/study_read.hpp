// What both engines do when a study's first task reads it: the null model
// its permutation runs draw from, and the header's lines after the settings.
#pragma once
#include <string>

#include "model/matrix.hpp"
#include "run/job.hpp"
#include "util/console.hpp"
#include "util/least_squares.hpp"

namespace tovik {

struct TaskContext;

// Whether the job's permutation runs need the study's null model.
bool needs_null_fit(const TaskContext& cx);

// The null model of a study: the trait as read on its covariates, by least
// squares, or for a 0/1 trait drawn from it by a logistic regression (whose
// fitted values are probabilities).
NullFit fit_study(const Matrix& m, PermutationScheme scheme);

// The header's lines after the settings: the streams, the engine's line on
// the sampler (none when empty), a prior-only run, the starting SD.
void print_stream_lines(const JobSettings& job, const Settings& set, Console& con, const std::string& sampler_line,
                        float start_sd);

// The part of the sampler's line that says where the choice came from.
std::string sampler_note(const JobSettings& job);

}  // namespace tovik
