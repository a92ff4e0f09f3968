// What a job is made of, for a checkpoint: the hashes of its input files,
// the settings in force, the sampler and its options. Not the threads,
// ranks, --quiet, --progress, --out or the checkpoint's own options, which
// do not change what the job writes.
#pragma once
#include "app/command_line.hpp"
#include "app/settings_in_force.hpp"
#include "checkpoint/checkpoint_file.hpp"
#include "run/job.hpp"

namespace tovik {

JobIdentity job_identity(const CommandLine& cl, const SettingsInForce& in, const JobSettings& job);

}  // namespace tovik
