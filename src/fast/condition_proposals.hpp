// The written moves on the conditions of a random risk set, as parts: a new
// value for one of its SNP (or factor) conditions; one condition added or
// taken away; one condition moved to another parameter.
#pragma once
#include "fast/proposal.hpp"

namespace tovik::fast {

class ConditionRedraw final : public Proposal {
public:
    explicit ConditionRedraw(bool snp) : snp_(snp) {}
    void propose(ProposalSite& site) override;

private:
    bool snp_;
};

class ConditionCount final : public Proposal {
public:
    void propose(ProposalSite& site) override;
};

class ConditionSwap final : public Proposal {
public:
    void propose(ProposalSite& site) override;
};

}  // namespace tovik::fast
