// Counters behind the linker's --wrap for tovik-count: each wrapper counts
// one call and hands it to the real member function.
#include <cstdio>

#include "model/matrix.hpp"

namespace {

unsigned long long tests = 0, assignments = 0, likelihoods = 0;

struct Report {
    ~Report() {
        std::fprintf(stderr, "tovik-count: proposals %llu assignments %llu likelihoods %llu\n", tests, assignments,
                     likelihoods);
    }
} report;

}  // namespace

extern "C" {
bool __real__ZN5tovik6Matrix4testEf(tovik::Matrix* m, float r);
void __real__ZN5tovik6Matrix18generate_p_risksetEv(tovik::Matrix* m);
void __real__ZN5tovik6Matrix17calc_p_likelihoodEv(tovik::Matrix* m);

bool __wrap__ZN5tovik6Matrix4testEf(tovik::Matrix* m, float r) {
    ++tests;
    return __real__ZN5tovik6Matrix4testEf(m, r);
}
void __wrap__ZN5tovik6Matrix18generate_p_risksetEv(tovik::Matrix* m) {
    ++assignments;
    __real__ZN5tovik6Matrix18generate_p_risksetEv(m);
}
void __wrap__ZN5tovik6Matrix17calc_p_likelihoodEv(tovik::Matrix* m) {
    ++likelihoods;
    __real__ZN5tovik6Matrix17calc_p_likelihoodEv(m);
}
}
