// Faults made on purpose, for the tests of tovik-mpi, from the environment
// variable TOVIK_MPI_FAULT (read by tovik-mpi alone):
//   R:abort  rank R (> 0) dies by a signal once it has sent its first result
//   R:raise  rank R (> 0) fails in its own work once it has sent its first result
//   fatal:J  permutation run J of the first data file ends with a fatal
//            diagnostic at its first sample point, on whatever rank runs it
#pragma once
#include "run/job.hpp"

namespace tovik::mpi {

class FaultPlan : public JobObserver {
public:
    enum class Kind { none, abort, raise, fatal };
    static FaultPlan from(const char* text);

    Kind kind = Kind::none;
    int rank = -1;  // abort, raise
    int run = -1;   // fatal

    // Called by a rank other than 0 after each result it sends.
    void after_result(int this_rank, bool first) const;
    // The chain observer that makes the fatal diagnostic, for tasks here.
    JobObserver* task_observer() { return kind == Kind::fatal ? this : nullptr; }
    SampleObserver* chain_observer(const StreamKey& key) override;

private:
    struct Fatal : SampleObserver {
        void sample(const ChainSample& m, int, bool) override;
    };
    Fatal fatal_;
};

}  // namespace tovik::mpi
