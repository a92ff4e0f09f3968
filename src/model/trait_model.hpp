// The likelihood a study's trait is modelled by, and which of the chain's
// sampled quantities are parameters of it. A quantity that is not (the
// residual SD and the covariate coefficients under the Bernoulli model,
// which the chain draws from their flat priors) is left out of everything
// that reports on the model: diagnostics, worst values, warnings, adjusted
// means.
#pragma once
#include "model/settings.hpp"

namespace tovik {

enum class TraitModel {
    normal,     // quantitative trait: normal residual around mean + covariate adjustment
    bernoulli,  // 0/1 trait: the risk set's mean is the probability; SD and coefficients unused
    logistic,   // 0/1 trait (--model logistic): the mean is an intercept on the logit scale; SD unused
};

struct ModelTerms {
    bool residual_sd = true;   // the SD enters the likelihood
    bool coefficients = true;  // the covariate coefficients enter it
};

constexpr ModelTerms model_terms(TraitModel model) {
    switch (model) {
        case TraitModel::bernoulli: return {false, false};
        case TraitModel::logistic: return {false, true};
        case TraitModel::normal: break;
    }
    return {};
}

inline TraitModel trait_model(const Settings& set) {
    if (set.logistic) return TraitModel::logistic;
    return set.binary_trait != 0 ? TraitModel::bernoulli : TraitModel::normal;
}

}  // namespace tovik
