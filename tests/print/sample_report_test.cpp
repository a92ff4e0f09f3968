// The printed condition block of a sampled state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "move_support.hpp"

namespace tovik::testing {
namespace {

class ConditionBlock : public MoveTest {};

// A factor threshold prints as a whole number of hundredths (cut toward
// zero) over 100; a whole number has no sign, so (-0.01, 0] prints 0.
TEST_F(ConditionBlock, ThresholdsCutToTwoDecimals) {
    struct Case {
        float threshold;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {-3.456f, "-3.45"}, {2.999f, "2.99"}, {0.01f, "0.01"}, {-0.01f, "-0.01"},
        {0.004f, "0"},      {-0.004f, "0"},   {-0.0f, "0"},    {-0.00999f, "0"},
    };
    build(flat_settings(6, 2, 1), flat_study(2, 1));
    m->iteration = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        m->nr_riskset = m->p_nr_riskset = 1;
        add_set({{0, 5.0f}, {2, c.threshold}}, 1.0f);
        h.out.str("");
        m->print_active_risk_parameters(0);
        // SNP 0 mask 5, SNP 1 not a condition, then the factor.
        const std::string want = "% 5000 5 0 " + std::string(c.shown) + " nr ";
        EXPECT_EQ(h.out.str().substr(0, want.size()), want) << h.out.str();
    }
}

}  // namespace
}  // namespace tovik::testing
