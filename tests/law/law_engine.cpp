/*
 * Runs the law tests' chains. law_engines() supplies makers, and a LawChain builds one engine from
 * its maker, initialises it, burns it in and then advances it sweep by sweep, reading a LawState
 * through state(). An engine reports a run-ending error as a false return plus a line in its
 * notes; LawChain answers with a fresh chain on a new seed, so callers see a completed sweep.
 * Engines must have init() called before anything else. The rest writes the tiny studies as
 * settings plus data-file text, with columns and trait computed by formula so that runs repeat.
 */
#include "law_engine.hpp"

#include <numeric>
#include <random>
#include <sstream>

#include "fast/chain.hpp"
#include "run/chain.hpp"
#include "run/fast_run.hpp"
#include "support.hpp"

namespace tovik::testing {

namespace {

// Today's chain: the record and the sweep of the written moves.
class WrittenEngine : public LawEngine {
public:
    void init(const LawStudy& study, std::uint32_t seed) override {
        h_ = std::make_unique<Harness>();
        h_->set = study.set;
        h_->rg = Rng(seed);
        m_ = make_record(*h_, study.data, study.allow_four);
        m_->generate_parameters(0);
        t_ = 0;
    }
    bool sweep() override {
        try {
            // t_ is advanced before the call is entered, so it has already moved on when a
            // UserError is thrown; the message below therefore reports t_ - 1, the zero-based
            // sweep that failed.
            tovik::sweep(*m_, h_->set, h_->con, t_++);
            return true;
        } catch (const UserError& e) {
            // LawChain::sweep() searches the notes for the words "stopped at sweep", so this
            // wording has to stay the same in both engines.
            h_->out << "stopped at sweep " << t_ - 1 << ": " << e.message << '\n';
            return false;
        }
    }
    LawState state() const override {
        const Matrix& m = *m_;
        LawState st;
        st.mean0 = m.mean[0];
        st.sd = m.sd;
        st.like = m.like;
        // Starts at 1 because index 0 is the baseline, whose mean went to mean0; set s therefore
        // lands in sets[s - 1], as the slots copied below expect.
        for (int s = 1; s < m.nr_riskset; ++s) {
            LawRiskSet rs;
            rs.mean = m.mean[static_cast<std::size_t>(s)];
            for (int c = 0; c < m.nr_active[static_cast<std::size_t>(s)]; ++c) {
                // Two lookups: lk(c, s) locates the c-th active entry of set s, which holds the
                // parameter q, and pq(q, s) then locates the value of q in that set.
                const int q = m.active_risk_parameters[static_cast<std::size_t>(m.lk(c, s))];
                rs.conditions.emplace_back(q, m.risk_parameters[static_cast<std::size_t>(m.pq(q, s))]);
            }
            st.sets.push_back(rs);
        }
        st.slot.assign(m.riskset.begin(), m.riskset.end());
        return st;
    }
    // The trait is held twice, in trait and in column 0 of the data, and both must be written. The
    // likelihood is then recomputed into p_like and copied to like, so the next sweep compares its
    // proposals with the new trait's likelihood. y needs a value for every individual.
    void set_trait(const std::vector<float>& y) override {
        Matrix& m = *m_;
        for (int i = 0; i < m.nr_individuals; ++i) {
            m.trait[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)];
            m.set_data(i, 0, y[static_cast<std::size_t>(i)]);
        }
        m.calc_p_likelihood();
        m.like = m.p_like;
    }
    int complaints() const override { return h_->pauses; }
    std::string notes() const override {
        // The tail is kept, not the head, because the latest stop is written last: of 2,500
        // characters the first 500 are dropped.
        const std::string o = h_->out.str();
        return o.size() > 2000 ? o.substr(o.size() - 2000) : o;
    }
    float trait_min() const override { return m_->trait_min; }
    float trait_max() const override { return m_->trait_max; }
    std::pair<float, float> factor_range(int e) const override {
        return {m_->env_min[static_cast<std::size_t>(e)], m_->env_max[static_cast<std::size_t>(e)]};
    }

private:
    std::unique_ptr<Harness> h_;
    std::unique_ptr<Matrix> m_;
    int t_ = 0;
};

// The fast sampler: its study built from the same record, its own chain;
// with or without the informed proposals.
class FastEngine : public LawEngine {
public:
    explicit FastEngine(bool informed = false, int replicas = 1, int pool = fast::InformedWeights::kPool)
        : informed_(informed), replicas_(replicas), pool_(pool) {}
    void init(const LawStudy& study, std::uint32_t seed) override {
        // The old chain was built from study_ and from h_'s generator, so it is destroyed before
        // either of them is replaced on a second init().
        chain_.reset();
        h_ = std::make_unique<Harness>();
        h_->set = study.set;
        h_->rg = Rng(seed);
        m_ = make_record(*h_, study.data, study.allow_four);
        study_ = std::make_unique<fast::Study>(*m_);
        chain_ = std::make_unique<fast::Chain>(*study_, trait_of(*m_), h_->rg, h_->con);
        chain_->use_informed(informed_, pool_);
        chain_->use_tempering(replicas_);
        chain_->start();
        t_ = 0;
    }
    bool sweep() override {
        try {
            // The counter is raised first, so sweeps 1 to 500 adapt and stop_adapting() is called
            // before sweep 501 and each later one. init() sets the counter back to 0, which gives
            // a restarted chain its own adapting period; burn-ins of 1,000 or 2,000 sweeps end
            // well after it.
            if (++t_ > kLawAdaptSweeps) chain_->stop_adapting();
            chain_->sweep();
            return true;
        } catch (const UserError& e) {
            h_->out << "stopped at sweep " << t_ - 1 << ": " << e.message << '\n';
            return false;
        }
    }
    LawState state() const override {
        const fast::Chain& c = *chain_;
        LawState st;
        st.mean0 = c.mean(0);
        st.sd = c.sd();
        st.like = static_cast<float>(c.like());
        st.adjust = c.adjust();
        for (int s = 1; s < c.nr_riskset(); ++s) {
            LawRiskSet rs;
            rs.mean = c.mean(s);
            for (int k = 0; k < c.nr_active(s); ++k)
                rs.conditions.emplace_back(c.condition(s, k).q, c.condition(s, k).value);
            st.sets.push_back(rs);
        }
        // slots_of() fills a plain byte buffer, so it must be sized to the study's n individuals
        // beforehand; the bytes are widened to int afterwards.
        std::vector<std::uint8_t> slots(static_cast<std::size_t>(study_->n));
        c.slots_of(slots.data());
        st.slot.assign(slots.begin(), slots.end());
        if (informed_) shuffle_sets(st);
        return st;
    }
    // An informed birth does not draw from the prior, so a young set's
    // contents differ from an old one's even where the law of the unordered
    // sets is right: the tests, which read set 1, see the sets in a random
    // order.
    void shuffle_sets(LawState& st) const {
        // to[k] is the new position of old set k. With to = {2, 0, 1}, old set 1 becomes set 3,
        // and an individual in slot 1 moves to slot to[0] + 1 = 3. Sets and slots must go through
        // the same permutation, or individuals would point at another set's conditions; slot 0,
        // the baseline, stays.
        std::vector<int> to(st.sets.size());
        std::iota(to.begin(), to.end(), 0);
        // Uses its own generator, so reading a state takes no draws from the chain's random
        // stream. Two calls of state() on an unchanged chain can return the sets in different
        // orders.
        std::shuffle(to.begin(), to.end(), order_rng_);
        std::vector<LawRiskSet> sets(st.sets.size());
        for (std::size_t k = 0; k < to.size(); ++k) sets[static_cast<std::size_t>(to[k])] = st.sets[k];
        st.sets.swap(sets);
        for (int& s : st.slot)
            if (s > 0) s = to[static_cast<std::size_t>(s - 1)] + 1;
    }
    void set_trait(const std::vector<float>& y) override { chain_->set_trait(y); }
    int complaints() const override { return h_->pauses; }
    std::string notes() const override {
        const std::string o = h_->out.str();
        return o.size() > 2000 ? o.substr(o.size() - 2000) : o;
    }
    float trait_min() const override { return study_->trait_min; }
    float trait_max() const override { return study_->trait_max; }
    std::pair<float, float> factor_range(int e) const override {
        return {study_->env_min[static_cast<std::size_t>(e)], study_->env_max[static_cast<std::size_t>(e)]};
    }

private:
    // Members are destroyed in reverse order: the chain goes first, then the study it was built
    // on, the record and the harness. Keep this order when adding members.
    std::unique_ptr<Harness> h_;
    std::unique_ptr<Matrix> m_;
    std::unique_ptr<fast::Study> study_;
    std::unique_ptr<fast::Chain> chain_;
    bool informed_ = false;
    int replicas_ = 1, pool_ = fast::InformedWeights::kPool;
    mutable std::mt19937 order_rng_{20261224u};
    int t_ = 0;
};

}  // namespace

std::string EngineMaker::departure(const std::string& test_case, const std::string& function) const {
    // The case must match exactly, the function by its beginning: rfind(..., 0) == 0 is a prefix
    // test, so "sd" covers every name that starts with it and an empty function covers the whole
    // case. The first match supplies the reason, and since an empty result means no departure, an
    // entry needs a non-empty reason.
    for (const KnownDeparture& d : departures)
        if ((d.test_case.empty() || d.test_case == test_case) && function.rfind(d.function, 0) == 0) return d.reason;
    return {};
}

std::vector<EngineMaker> law_engines() {
    const std::string sd_step = "the nested SD step: a proposal above the maximum becomes a wider step down";
    const std::string fall_back = "a risk-set mean's tenth draw is uniform above the baseline mean only";
    const std::string birth_norm =
        "under higher_mean the birth ratio lacks the normaliser of the ordered means (Z(mean0) C_m / C_m+1)";
    const std::string last_first =
        "a birth's parameter order (perm_uniform from a seed up to 10^6) puts the last parameter first too rarely";
    // Tests look engines up by these names, and each call of a maker returns a new engine that
    // still needs init().
    return {{"written",
             [] { return std::unique_ptr<LawEngine>(new WrittenEngine); },
             {{"", "sd", sd_step},
              {"prior_unordered", "mean1 - mean0", fall_back},
              {"prior_higher_mean", "mean0", birth_norm},
              {"joint_quantitative_higher_mean", "", birth_norm},
              {"joint_binary_higher_mean", "", birth_norm},
              {"prior_unordered", "set 1 has parameter 3", last_first},
              {"prior_higher_mean", "set 1 has parameter 3", last_first},
              {"joint_quantitative", "has parameter 2", last_first},
              {"joint_binary", "has parameter 2", last_first}}},
            // The same moves, so the same departures, except the birth's
            // parameters: Floyd's draw is uniform over the k-sets.
            {"fast",
             [] { return std::unique_ptr<LawEngine>(new FastEngine); },
             {{"", "sd", sd_step},
              {"prior_unordered", "mean1 - mean0", fall_back},
              {"prior_higher_mean", "mean0", birth_norm},
              {"joint_quantitative_higher_mean", "", birth_norm},
              {"joint_binary_higher_mean", "", birth_norm}}},
            // Informed proposals only add MH steps: the fast sampler's
            // departures, but for the birth's, whose ratio holds the ordered
            // means' normaliser here.
            {"informed",
             [] { return std::unique_ptr<LawEngine>(new FastEngine(true)); },
             {{"", "sd", sd_step}, {"prior_unordered", "mean1 - mean0", fall_back}}},
            // The weighted draws over a pool of 2 SNPs (chosen by the screen),
            // the uniform share over all: the path of large panels.
            {"informed_pool",
             [] { return std::unique_ptr<LawEngine>(new FastEngine(true, 1, 2)); },
             {{"", "sd", sd_step}, {"prior_unordered", "mean1 - mean0", fall_back}}},
            // With three tempered replicas; prior recovery only (the joint
            // test's fresh trait after every sweep leaves the hot replicas at
            // the old trait's law, which the chain at power 1 then swaps in).
            {"tempered",
             [] { return std::unique_ptr<LawEngine>(new FastEngine(true, 3)); },
             {{"", "sd", sd_step}, {"prior_unordered", "mean1 - mean0", fall_back}}}};
}

PairedDraws paired_draws(const EngineMaker& cold, std::uint32_t cold_seed, const EngineMaker& plain,
                         std::uint32_t plain_seed, const LawStudy& study, int N, int thin,
                         const std::function<void(const LawState&, std::vector<double>&)>& functions) {
    PairedDraws d;
    std::vector<double> f;
    // Turns draws into columns: into[k] collects function k's values over time. The first draw
    // fixes the number of columns, so functions must give the same count in the same order every
    // time.
    auto keep = [&](std::vector<std::vector<double>>& into) {
        if (into.empty()) into.resize(f.size());
        for (std::size_t k = 0; k < f.size(); ++k) into[k].push_back(f[k]);
    };
    LawChain a(cold, study, cold_seed, 2000);
    for (int t = 0; t < N; ++t) {
        a.sweep();
        // f still holds the previous draw here, so functions has to clear it before adding values.
        functions(a.engine().state(), f);
        keep(d.cold);
    }
    // init() makes a new Harness, so the complaints are those since the latest restart, while
    // stops() counts over the whole run.
    d.cold_complaints = a.engine().complaints();
    d.cold_stops = a.stops();
    LawChain b(plain, study, plain_seed, 2000);
    for (int t = 0; t < N; ++t) {
        // Thinning brings the plain draws closer to independence at the cost of N * thin sweeps: N
        // = 20,000 and thin = 20 take 400,000.
        for (int u = 0; u < thin; ++u) b.sweep();
        functions(b.engine().state(), f);
        keep(d.plain);
    }
    return d;
}

LawChain::LawChain(const EngineMaker& maker, LawStudy study, std::uint32_t seed, int burn_in,
                   std::function<void(LawEngine&)> between)
    : engine_(maker.make()), study_(std::move(study)), seed_(seed), burn_in_(burn_in), between_(std::move(between)) {
    // The burn-in runs inside the constructor and already calls between_, so the callback must be
    // usable before the LawChain is returned.
    start();
}

void LawChain::start() {
    // The first chain uses the seed itself, and each stop shifts it by 1000003: seed 7 after two
    // stops becomes 2000013. Unsigned arithmetic makes an overflow wrap harmlessly.
    engine_->init(study_, seed_ + 1000003u * static_cast<std::uint32_t>(stops_));
    // A stop during burn-in starts a full one inside this loop, which then finishes its own count.
    // With 2,000 sweeps and a stop at t = 100, the new chain gets 2,000, one more, and the
    // remaining 1,899.
    for (int t = 0; t < burn_in_; ++t) sweep();
}

void LawChain::sweep() {
    if (engine_->sweep()) {
        if (between_) between_(*engine_);
        return;
    }
    // Must be read before start(), because init() replaces the harness that holds the text.
    const std::string notes = engine_->notes();
    const auto at = notes.rfind("stopped at sweep");
    last_stop_ = at == std::string::npos ? notes : notes.substr(at);
    // Counted before start(), which derives the new seed from it; otherwise the same seed would
    // replay the same stop.
    ++stops_;
    start();
    // The new chain still owes the caller this sweep, and between_ runs after it, not on the state
    // that stopped.
    sweep();
}

Settings law_settings(int individuals, int snps, int envs, float range_low, float range_high) {
    Settings s = small_settings(individuals, snps, envs);
    s.range_low = range_low;
    s.range_high = range_high;
    s.use_midrange = true;
    // A default that studies with a maximum SD of 1 or less replace with a smaller start.
    s.start_varians = 1.0f;
    return s;
}

std::vector<std::vector<float>> law_parameters(int individuals, int snps, int envs) {
    // SNPs come first, then factors, so a column's index is also its parameter number: with 3 SNPs
    // the first factor is cols[3].
    std::vector<std::vector<float>> cols(static_cast<std::size_t>(snps + envs));
    for (int i = 0; i < individuals; ++i) {
        // SNP q changes its genotype every q + 1 individuals, so the columns differ: SNP 0 runs 1,
        // 2, 3, 1 and SNP 1 runs 1, 1, 2, 2, 3, 3.
        for (int q = 0; q < snps; ++q)
            cols[static_cast<std::size_t>(q)].push_back(static_cast<float>(1 + (i / (1 + q)) % 3));
        for (int e = 0; e < envs; ++e)
            cols[static_cast<std::size_t>(snps + e)].push_back(static_cast<float>((i * (7 + 2 * e)) % 11));
    }
    return cols;
}

std::string law_study_data(const std::vector<float>& y, int snps, int envs) {
    return law_data_file(y, law_parameters(static_cast<int>(y.size()), snps, envs));
}

std::vector<float> prior_only_law_trait() {
    std::vector<float> y(30);
    // Thirty values have 29 gaps, so the trait runs from -2.53 to 2.30, the very range
    // prior_only_law_study() fixes.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = -2.53f + 4.83f * static_cast<float>(i) / 29;
    return y;
}

LawStudy prior_only_law_study(int snps, int envs, int higher_mean, int allow_four) {
    LawStudy st;
    st.set = law_settings(30, snps, envs, -2.53f, 2.30f);
    st.set.prior_only = true;
    // The baseline counts as one of the 5, which leaves room for 4 risk sets.
    st.set.max_riskset = 5;
    st.set.the_max_active = 3;
    st.set.higher_mean = higher_mean;
    st.set.the_max_varians = 1.0f;
    st.set.start_varians = 0.5f;
    st.set.mean_update_ratio = 10;
    st.allow_four = allow_four;
    st.data = law_study_data(prior_only_law_trait(), snps, envs);
    return st;
}

std::string law_data_file(const std::vector<float>& y, const std::vector<std::vector<float>>& cols) {
    std::ostringstream d;
    // Nine significant digits are enough for a float to survive the trip through text unchanged.
    d.precision(9);
    for (std::size_t i = 0; i < y.size(); ++i) {
        d << y[i];
        // Each column needs at least as many values as y, since y alone sets the number of rows.
        for (const auto& c : cols) d << ' ' << c[i];
        d << '\n';
    }
    return d.str();
}

}  // namespace tovik::testing
