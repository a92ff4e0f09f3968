// A move of the fast chain as a part of its own. A part proposes from the
// committed state through a ProposalSite, which places the individuals and
// tests the proposal as every move's is tested; the chain's sweep plan
// (sweep_plan.cpp) says where in a sweep each part runs. A part that keeps
// state between sweeps saves and loads it with the chain's.
#pragma once
#include "fast/study.hpp"
#include "model/move_kinds.hpp"
#include "util/byte_stream.hpp"
#include "util/rng.hpp"

namespace tovik::fast {

struct Condition {
    int q = 0;        // parameter
    float value = 0;  // SNP: genotype mask 1 .. 7; factor: signed threshold
};

class Chain;

// What a part may read and propose. Risk sets are 1 .. sets() - 1 (0 is
// the baseline); the proposal starts as the committed state.
class ProposalSite {
public:
    explicit ProposalSite(Chain& chain) : c_(chain) {}

    const Study& study() const;
    Rng& rng();
    // The committed state: the number of slots, baseline included; set s's
    // number of conditions and its condition j; whether one is on parameter q.
    int sets() const;
    int conditions(int s) const;
    const Condition& condition(int s, int j) const;
    bool holds(int s, int q) const;
    // A value for a condition on parameter q from its prior: a SNP's
    // genotype mask, a factor's signed threshold.
    float prior_value(int q);

    // The proposal: set s's condition j, and its number of conditions.
    void propose(int s, int j, Condition c);
    void propose_count(int s, int k);
    // Set s's members from its proposed conditions, every individual placed,
    // and the proposal taken with probability min(1, exp(the likelihood's
    // log ratio + log_ratio)), counted under `kind`. Whether it was taken.
    bool test_set(int s, double log_ratio, MoveKind kind);

private:
    Chain& c_;
};

class Proposal {
public:
    virtual ~Proposal() = default;
    virtual void propose(ProposalSite& site) = 0;
    virtual void save(ByteWriter&) const {}
    virtual void load(ByteReader&) {}
};

}  // namespace tovik::fast
