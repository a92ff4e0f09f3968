// A risk set's effect against the baseline set of the same sample, from
// their means. Quantitative trait: the difference of the means, and that
// difference in residual SDs. 0/1 trait (the means are case fractions):
// the odds ratio, and the baseline's case fraction. Logistic model (the
// means are intercepts, log odds): the odds ratio exp(alpha_s - alpha_0),
// and the baseline's intercept. In double, kept as float.
#pragma once

namespace tovik {

struct RiskSetEffect {
    float effect = 0, other = 0;
};

RiskSetEffect riskset_effect(float mean, float baseline, float sd, bool binary_trait, bool logistic);

}  // namespace tovik
