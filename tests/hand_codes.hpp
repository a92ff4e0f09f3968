// Genotype codes given by hand, SNP by SNP, for the tests of credible sets.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "stats/credible_summary.hpp"

namespace tovik::testing {

// codes[s][i]: SNP s of individual i (1, 2, 3; 0 missing).
class HandCodes : public SnpCodes {
public:
    explicit HandCodes(std::vector<std::vector<int>> c) : c_(std::move(c)) {}
    std::int64_t individuals() const override { return static_cast<std::int64_t>(c_[0].size()); }
    int snps() const override { return static_cast<int>(c_.size()); }
    int code(std::int64_t i, int s) const override {
        return c_[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)];
    }

private:
    std::vector<std::vector<int>> c_;
};

}  // namespace tovik::testing
