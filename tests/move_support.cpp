/*
 * Builds records from generated studies, puts risk sets with chosen conditions into them, and
 * measures the log-ratio a move uses by watching how many uniforms it draws. A test calls build
 * first, then add_set, which writes the current and proposed halves alike and settles assignment
 * and likelihood. expect_log_ratio then runs the move twice through test_draws, each time on a
 * copy, so the record and the shared generator h.rg are left as they were.
 */
#include "move_support.hpp"

#include <cmath>
#include <sstream>

namespace tovik::testing {

Settings flat_settings(int individuals, int snps, int envs) {
    Settings s = small_settings(individuals, snps, envs);
    s.range_low = 1.0f;
    s.range_high = std::nextafter(1.0f, 2.0f);
    s.use_midrange = true;
    return s;
}

std::string flat_study(int snps, int envs, int individuals) {
    std::ostringstream d;
    for (int i = 0; i < individuals; ++i) {
        d << 1;
        for (int q = 0; q < snps; ++q) d << ' ' << 1 + (i + q) % 3;
        for (int e = 0; e < envs; ++e) d << ' ' << 1 + (i + 2 * e) % 6;
        d << '\n';
    }
    return d.str();
}

bool same_stream(Rng a, Rng b) {
    for (int i = 0; i < 4; ++i)
        if (a.BRandom() != b.BRandom()) return false;
    return true;
}

Rng find_rng(const std::function<bool(Rng)>& want) {
    for (std::uint32_t seed = 1; seed < 200000; ++seed)
        if (want(Rng(seed))) return Rng(seed);
    ADD_FAILURE() << "no generator found";
    return Rng(1);
}

void MoveTest::build(const Settings& s, const std::string& data, int four) {
    h.set = s;
    m = make_record(h, data, four);
    m->generate_parameters(0);
}

void MoveTest::settle() {
    // The assignment comes first because the likelihood is computed from it; both results arise in
    // the proposed half and are then copied to the current one.
    m->generate_p_riskset();
    m->riskset = m->p_riskset;
    m->calc_p_likelihood();
    m->like = m->p_like;
}

void MoveTest::add_set(const Conditions& conds, float mean, bool clear_values) {
    Matrix& r = *m;
    const int s = r.nr_riskset;
    for (int q = 0; q < r.nr_parameters; ++q) {
        r.active[r.pq(q, s)] = r.p_active[r.pq(q, s)] = 0;
        if (clear_values) r.risk_parameters[r.pq(q, s)] = r.p_risk_parameters[r.pq(q, s)] = 0.0f;
    }
    for (std::size_t j = 0; j < conds.size(); ++j) {
        const auto [q, v] = conds[j];
        r.active_risk_parameters[r.lk(static_cast<int>(j), s)] = q;
        r.p_active_risk_parameters[r.lk(static_cast<int>(j), s)] = q;
        r.active[r.pq(q, s)] = r.p_active[r.pq(q, s)] = 1;
        r.risk_parameters[r.pq(q, s)] = r.p_risk_parameters[r.pq(q, s)] = v;
    }
    r.nr_active[s] = r.p_nr_active[s] = static_cast<int>(conds.size());
    r.mean[s] = r.p_mean[s] = mean;
    r.nr_riskset = r.p_nr_riskset = s + 1;
    settle();
}

int MoveTest::test_draws(const std::function<void(Matrix&)>& move, const std::function<void(Rng&)>& own, float shift) {
    const Rng start = h.rg;
    Rng expected = start;
    own(expected);
    Matrix trial(*m);
    trial.like = m->like + shift;
    move(trial);
    // same_stream takes copies, so only Random() advances expected: the first test asks for no
    // uniform, the second for exactly one.
    int n = same_stream(expected, h.rg) ? 0 : (expected.Random(), same_stream(expected, h.rg) ? 1 : -1);
    // The copied record still draws from h.rg, so it is put back for the next call.
    h.rg = start;
    return n;
}

void MoveTest::expect_log_ratio(const std::function<void(Matrix&)>& move, const std::function<void(Rng&)>& own,
                                double r) {
    EXPECT_EQ(test_draws(move, own, static_cast<float>(r - 1e-4)), 0) << "log-ratio below " << r - 1e-4;
    EXPECT_EQ(test_draws(move, own, static_cast<float>(r + 1e-4)), 1) << "log-ratio above " << r + 1e-4;
}

}  // namespace tovik::testing
