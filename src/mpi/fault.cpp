/*
 * Reads a fault plan from text and sets off the fault it names. Abort and raise strike in
 * after_result on the chosen rank, while a fatal plan acts through the observer that
 * chain_observer returns for one chain. Null text or text without a colon gives a plan without a
 * fault.
 */
#include "mpi/fault.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "model/matrix.hpp"

namespace tovik::mpi {

FaultPlan FaultPlan::from(const char* text) {
    FaultPlan plan;
    if (text == nullptr) return plan;
    const std::string s(text);
    const std::size_t colon = s.find(':');
    if (colon == std::string::npos) return plan;
    const std::string head = s.substr(0, colon), tail = s.substr(colon + 1);
    if (head == "fatal") {
        plan.kind = Kind::fatal;
        plan.run = std::atoi(tail.c_str());
        return plan;
    }
    plan.rank = std::atoi(head.c_str());
    // Any other tail, as in 2:stop, keeps the rank but makes no fault.
    plan.kind = tail == "abort" ? Kind::abort : tail == "raise" ? Kind::raise : Kind::none;
    return plan;
}

void FaultPlan::after_result(int this_rank, bool first) const {
    if (!first || this_rank != rank) return;
    if (kind == Kind::abort) std::abort();
    if (kind == Kind::raise) throw std::runtime_error("a fault made on purpose for a test (TOVIK_MPI_FAULT)");
}

SampleObserver* FaultPlan::chain_observer(const StreamKey& key) {
    return key.file == 0 && key.run == run && key.chain == 0 ? &fatal_ : nullptr;
}

void FaultPlan::Fatal::sample(const ChainSample& m, int, bool) {
    m.con->fatal(kDriverSource, 999, "a fault made on purpose for a test");
}

}  // namespace tovik::mpi
