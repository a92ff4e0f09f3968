// Informed proposals of the fast chain: the candidates' weights, and the two
// moves that use them (a SNP condition redrawn by weight; a birth of one
// condition, a SNP's or a factor's, by weight, mixed with the written birth,
// and its death). A birth whose mean is drawn after its conditions weighs
// them by the likelihood ratio integrated over the mean's prior.
#include "fast/informed_moves.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fast/bitset.hpp"
#include "fast/chain.hpp"
#include "fast/study.hpp"
#include "util/sampling.hpp"

namespace tovik::fast {

namespace {
constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
constexpr int kQuantPlanes = 8;
// The most words of the pool's genotype planes (each of two).
constexpr std::size_t kPlaneWords = std::size_t{1} << 21;
// The share of a redraw drawn uniformly, and of births drawn by weight.
constexpr double kUniformShare = 0.2;
constexpr double kInformedBirthShare = 0.5;
// The share of the informed births that draw a factor condition (when a
// factor may be drawn).
constexpr double kFactorBirthShare = 1.0 / 3.0;
}  // namespace

Gain::Gain(bool binary, double inside, double outside, double sd) : binary_(binary) {
    if (binary) {
        const auto clamp = [](double x) { return std::clamp(x, 1e-6, 1.0 - 1e-6); };
        la_ = std::log(clamp(inside));
        lb_ = std::log(clamp(outside));
        l1a_ = std::log(1.0 - clamp(inside));
        l1b_ = std::log(1.0 - clamp(outside));
    } else {
        scale_ = (inside - outside) / (2.0 * sd * sd);
        sum_ = inside + outside;
    }
}

Gain Gain::marginal(bool binary, double outside, double sd, double centre, double prior_sd, double lo, double hi) {
    Gain g;
    g.binary_ = binary;
    g.marginal_ = true;
    g.outside_ = binary ? std::clamp(outside, 1e-6, 1.0 - 1e-6) : outside;
    if (binary) {
        g.lb_ = std::log(g.outside_);
        g.l1b_ = std::log(1.0 - g.outside_);
    }
    g.var_ = sd * sd;
    g.centre_ = centre;
    g.prior_var_ = prior_sd * prior_sd;
    g.lo_ = lo;
    g.hi_ = hi;
    return g;
}

double Gain::integrated(double n, double s) const {
    if (!(n > 0)) return 0.0;
    if (binary_) return fixed_part(n, s) + moving_part(n, s);
    // The likelihood's peak and the variance of the mean about it.
    double at, v, peak;
    {
        at = std::clamp(s / n, lo_, hi_);
        v = var_ / n;
        peak = n * ((at - outside_) * (2.0 * s / n - at - outside_)) / (2.0 * var_);
    }
    // ∫ N(m; centre, prior) exp(-(m - at)² / 2v) dm, over the peak's value.
    const double t = v + prior_var_;
    return peak + 0.5 * std::log(v / t) - (at - centre_) * (at - centre_) / (2.0 * t);
}

double Gain::fixed_part(double n, double s) const {
    if (!(n > 0)) return 0.0;
    // The share's peak and variance; the log-likelihood there, less the
    // baseline's (moving_part), and the integral over the prior.
    const double at = std::clamp(std::clamp((s + 0.5) / (n + 1.0), lo_, hi_), 1e-6, 1.0 - 1e-6);
    const double v = at * (1.0 - at) / (n + 1.0), t = v + prior_var_;
    return s * std::log(at) + (n - s) * std::log(1.0 - at) + 0.5 * std::log(v / t) -
           (at - centre_) * (at - centre_) / (2.0 * t);
}

void InformedWeights::prepare(const Study& st, const std::vector<float>& trait, int pool) {
    pool_limit_ = pool;
    const std::size_t words = words_for(st.n);
    binary_ = st.binary != 0;
    planes_ = binary_ ? 1 : kQuantPlanes;
    plane_.assign(static_cast<std::size_t>(planes_) * words, 0);
    float lo = trait.empty() ? 0.0f : trait[0], hi = lo;
    for (float v : trait) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    low_ = binary_ ? 0.0 : lo;
    step_ = binary_ || !(hi > lo) ? 1.0 : (static_cast<double>(hi) - lo) / ((1 << planes_) - 1);
    levels_.assign(trait.size(), 0);
    for (std::size_t i = 0; i < trait.size(); ++i) {
        const auto level = static_cast<unsigned>(std::lround((trait[i] - low_) / step_));
        levels_[i] = static_cast<std::uint8_t>(level & ((1u << planes_) - 1));
        for (int p = 0; p < planes_; ++p)
            if ((level >> p) & 1u)
                set_bit(plane_.data() + static_cast<std::size_t>(p) * words, static_cast<std::int64_t>(i));
    }
    // Every SNP up to the pool's limit, else those the screen keeps.
    bits_.clear();
    const int nm = nr_masks(st.allow_four);
    if (st.nr_snp > pool_limit_) {
        screen(st, trait);
    } else {
        pool_.resize(static_cast<std::size_t>(st.nr_snp));
        for (int q = 0; q < st.nr_snp; ++q) pool_[static_cast<std::size_t>(q)] = q;
    }
    class_bits(st);
    pos_.assign(static_cast<std::size_t>(st.nr_snp), -1);
    for (std::size_t p = 0; p < pool_.size(); ++p) pos_[static_cast<std::size_t>(pool_[p])] = static_cast<int>(p);
    const auto three = 3 * pool_.size();
    all_.count.assign(three, 0.0);
    all_.sum.assign(three, 0.0);
    kept_.assign(kKept, Kept{});
    for (Kept& k : kept_) {
        k.stats = all_;
        k.members.reserve(words);
    }
    next_kept_ = 0;
    w.lw.assign(pool_.size() * static_cast<std::size_t>(nm), 0.0);
    w.p = w.lw;
    fixed_.assign(w.lw.size(), 0.0);
    all_ready_ = false;
    fixed_ready_ = false;
}

void InformedWeights::class_bits(const Study& st) {
    // The low and high bit of every individual's code, per pool SNP.
    const std::size_t words = words_for(st.n);
    const std::int64_t stride = st.genotypes().words_per_snp();
    bits_.clear();
    if (pool_.size() * words > kPlaneWords) return;  // too large: read from the packed codes
    bits_.assign(2 * pool_.size() * words, 0);
    for (std::size_t p = 0; p < pool_.size(); ++p) {
        const std::uint64_t* g = st.genotypes().snp_words(pool_[p]);
        for (std::size_t wd = 0; wd < words; ++wd) {
            const auto j = static_cast<std::int64_t>(2 * wd);
            const std::uint64_t g1 = j + 1 < stride ? g[j + 1] : 0;
            bits_[(2 * p) * words + wd] = io::compress_even_bits(g[j]) | (io::compress_even_bits(g1) << 32);
            bits_[(2 * p + 1) * words + wd] =
                io::compress_even_bits(g[j] >> 1) | (io::compress_even_bits(g1 >> 1) << 32);
        }
    }
}

void InformedWeights::class_stats(const Study& st, const std::uint64_t* members, ClassStats& out) const {
    const std::size_t words = words_for(st.n);
    if (bits_.size() == 2 * pool_.size() * words) {
        tally(st, words, members, out, [&](std::size_t p, std::size_t wd, std::uint64_t& lo, std::uint64_t& hi) {
            lo = bits_[2 * p * words + wd];
            hi = bits_[(2 * p + 1) * words + wd];
        });
        return;
    }
    // A pool too large for its bits: from the packed codes.
    const std::int64_t stride = st.genotypes().words_per_snp();
    tally(st, words, members, out, [&](std::size_t p, std::size_t wd, std::uint64_t& lo, std::uint64_t& hi) {
        const std::uint64_t* g = st.genotypes().snp_words(pool_[p]);
        const auto j = static_cast<std::int64_t>(2 * wd);
        const std::uint64_t g1 = j + 1 < stride ? g[j + 1] : 0;
        lo = io::compress_even_bits(g[j]) | (io::compress_even_bits(g1) << 32);
        hi = io::compress_even_bits(g[j] >> 1) | (io::compress_even_bits(g1 >> 1) << 32);
    });
}

template <class Codes>
void InformedWeights::tally(const Study& st, std::size_t words, const std::uint64_t* members, ClassStats& out,
                            Codes codes) const {
    // The low bit of a code is set for classes 1 (01) and 3 (11), the high
    // bit for 2 (10) and 3: so the members' counts and levels by low bit, by
    // high bit and over the called members (all of them less those of the
    // SNP's missing cells, code 0) give each class's.
    std::int64_t all_count = 0, all_level = 0;
    for (std::size_t wd = 0; wd < words; ++wd) {
        const std::uint64_t m = members[wd];
        all_count += std::popcount(m);
        for (int pl = 0; pl < planes_; ++pl)
            all_level += static_cast<std::int64_t>(std::popcount(m & plane_[static_cast<std::size_t>(pl) * words + wd]))
                         << pl;
    }
    const std::vector<std::int32_t>& classes = st.class_counts();
    for (std::size_t p = 0; p < pool_.size(); ++p) {
        std::int64_t count_lo = 0, count_hi = 0, level_lo = 0, level_hi = 0;
        for (std::size_t wd = 0; wd < words; ++wd) {
            const std::uint64_t m = members[wd];
            if (m == 0) continue;
            std::uint64_t lo = 0, hi = 0;
            codes(p, wd, lo, hi);
            const std::uint64_t a = lo & m, b = hi & m;
            count_lo += std::popcount(a);
            count_hi += std::popcount(b);
            for (int pl = 0; pl < planes_; ++pl) {
                const std::uint64_t y = plane_[static_cast<std::size_t>(pl) * words + wd];
                level_lo += static_cast<std::int64_t>(std::popcount(a & y)) << pl;
                level_hi += static_cast<std::int64_t>(std::popcount(b & y)) << pl;
            }
        }
        const int q = pool_[p];
        const std::int32_t* c = classes.data() + 3 * static_cast<std::size_t>(q);
        const int k = st.missing_index(q);
        const std::int64_t from = k < 0 ? 0 : st.snp_cells[static_cast<std::size_t>(k)];
        const std::int64_t listed = k < 0 ? 0 : st.snp_cells[static_cast<std::size_t>(k) + 1] - from;
        std::int64_t called_count = 0, called_level = 0;
        if (listed == st.n - (std::int64_t{c[0]} + c[1] + c[2])) {
            called_count = all_count;
            called_level = all_level;
            for (std::int64_t cell = from; cell < from + listed; ++cell) {
                const std::int64_t i = st.cell_individual[static_cast<std::size_t>(cell)];
                if ((members[i >> 6] >> (i & 63)) & 1u) {
                    --called_count;
                    called_level -= levels_[static_cast<std::size_t>(i)];
                }
            }
        } else {
            // Missing cells the study does not list: the called members from
            // the codes.
            for (std::size_t wd = 0; wd < words; ++wd) {
                std::uint64_t lo = 0, hi = 0;
                codes(p, wd, lo, hi);
                const std::uint64_t a = (lo | hi) & members[wd];
                called_count += std::popcount(a);
                for (int pl = 0; pl < planes_; ++pl)
                    called_level +=
                        static_cast<std::int64_t>(std::popcount(a & plane_[static_cast<std::size_t>(pl) * words + wd]))
                        << pl;
            }
        }
        const std::int64_t count[3] = {called_count - count_hi, called_count - count_lo,
                                       count_lo + count_hi - called_count};
        const std::int64_t level[3] = {called_level - level_hi, called_level - level_lo,
                                       level_lo + level_hi - called_level};
        for (int cl = 0; cl < 3; ++cl) {
            const auto o = 3 * p + static_cast<std::size_t>(cl);
            out.count[o] = static_cast<double>(count[cl]);
            out.sum[o] = low_ * static_cast<double>(count[cl]) + step_ * static_cast<double>(level[cl]);
        }
    }
}

const ClassStats& InformedWeights::all_individuals(const Study& st) {
    if (!all_ready_) {
        const std::vector<std::uint64_t> every = every_individual(st.n);
        class_stats(st, every.data(), all_);
        all_ready_ = true;
    }
    return all_;
}

void InformedWeights::log_weights(const Study& st, const ClassStats& cs, const Gain& gain, const int* skip, int nr_skip,
                                  WeightTable& table) const {
    std::vector<double>& out = table.lw;
    const int nm = nr_masks(st.allow_four);
    // The part of a 0/1 trait's integrated gain that does not move with the
    // baseline's mean, per candidate among every individual: computed once.
    const bool split = gain.splits() && &cs == &all_ && all_ready_;
    if (split && !fixed_ready_) {
        for (std::size_t c = 0; c < out.size(); ++c) {
            double n = 0, s = 0;
            for (int k = 0; k < 3; ++k)
                if ((kMaskClasses[c % static_cast<std::size_t>(nm)] >> k) & 1u) {
                    n += cs.count[3 * (c / static_cast<std::size_t>(nm)) + static_cast<std::size_t>(k)];
                    s += cs.sum[3 * (c / static_cast<std::size_t>(nm)) + static_cast<std::size_t>(k)];
                }
            fixed_[c] = gain.fixed_part(n, s);
        }
        fixed_ready_ = true;
    }
    for (std::size_t p = 0; p < pool_.size(); ++p) {
        const int q = pool_[p];
        double* o = out.data() + p * static_cast<std::size_t>(nm);
        if (nr_skip > 0 && std::binary_search(skip, skip + nr_skip, q)) {
            std::fill(o, o + nm, kMinusInfinity);
            continue;
        }
        for (int m = 0; m < nm; ++m) {
            double n = 0, s = 0;
            for (int c = 0; c < 3; ++c)
                if ((kMaskClasses[m] >> c) & 1u) {
                    n += cs.count[3 * p + static_cast<std::size_t>(c)];
                    s += cs.sum[3 * p + static_cast<std::size_t>(c)];
                }
            // The square root of the ratio: locally balanced.
            o[m] = 0.5 * (split ? fixed_[p * static_cast<std::size_t>(nm) + static_cast<std::size_t>(m)] +
                                      gain.moving_part(n, s)
                                : gain(n, s));
        }
    }
    table.top = kMinusInfinity;
    for (double v : out) table.top = std::max(table.top, v);
    for (std::size_t c = 0; c < out.size(); ++c) table.p[c] = std::exp(out[c] - table.top);
    table.sum = 0;
    for (double v : table.p) table.sum += v;
}

const ClassStats* InformedWeights::cached(const std::uint64_t* key, int nr_key) const {
    if (nr_key > kKeyMax) return nullptr;
    for (const Kept& k : kept_)
        if (k.nr_key == nr_key && std::equal(key, key + nr_key, k.key)) return &k.stats;
    return nullptr;
}

ClassStats& InformedWeights::keep(const std::uint64_t* key, int nr_key) {
    Kept& k = kept_[static_cast<std::size_t>(next_kept_)];
    next_kept_ = (next_kept_ + 1) % kKept;
    k.nr_key = nr_key <= kKeyMax ? nr_key : -1;
    if (nr_key <= kKeyMax) std::copy(key, key + nr_key, k.key);
    k.members.clear();
    return k.stats;
}

ClassStats& InformedWeights::keep(const std::uint64_t* key, int nr_key, const std::uint64_t* members,
                                  std::size_t words) {
    ClassStats& stats = keep(key, nr_key);
    Kept& k = kept_[static_cast<std::size_t>((next_kept_ + kKept - 1) % kKept)];
    k.members.assign(members, members + words);
    return stats;
}

const ClassStats* InformedWeights::cached_members(const std::uint64_t* members, std::size_t words,
                                                  const std::uint64_t* key, int nr_key) {
    for (Kept& k : kept_)
        if (k.members.size() == words && std::equal(members, members + words, k.members.begin())) {
            k.nr_key = nr_key <= kKeyMax ? nr_key : -1;
            if (nr_key <= kKeyMax) std::copy(key, key + nr_key, k.key);
            return &k.stats;
        }
    return nullptr;
}

WeightTable::Without WeightTable::without(int self) const {
    const double rest = self < 0 ? sum : sum - p[static_cast<std::size_t>(self)];
    if (rest > 1e-9 * sum) return Without{false, top, rest};
    // Nearly all the weight is self's: the others' weights again, from the
    // largest of theirs.
    Without x{true, kMinusInfinity, 0.0};
    for (std::size_t k = 0; k < lw.size(); ++k)
        if (static_cast<int>(k) != self) x.top = std::max(x.top, lw[k]);
    if (x.top == kMinusInfinity) return x;
    for (std::size_t k = 0; k < lw.size(); ++k)
        if (static_cast<int>(k) != self) x.total += std::exp(lw[k] - x.top);
    return x;
}

double WeightTable::weight(int c, const Without& x) const {
    const auto C = static_cast<std::size_t>(c);
    return x.again ? std::exp(lw[C] - x.top) : p[C];
}

int WeightTable::draw(int self, double u) const {
    const Without x = without(self);
    const double target = u * x.total;
    double acc = 0;
    int last = -1;
    for (std::size_t c = 0; c < lw.size(); ++c) {
        if (static_cast<int>(c) == self || lw[c] == kMinusInfinity) continue;
        acc += weight(static_cast<int>(c), x);
        last = static_cast<int>(c);
        if (target < acc) return last;
    }
    return last;  // rounding at the top end
}

double WeightTable::chance(int c, int self) const {
    const Without x = without(self);
    return c < 0 || !(x.total > 0) ? 0.0 : weight(c, x) / x.total;
}

double WeightTable::log_proposal(int c, int self, double uniform, int nr) const {
    // No candidate to weigh (a pool whose SNPs are all the set's other
    // conditions): the uniform draw only.
    const Without x = without(self);
    if (!(x.total > 0)) return -std::log(static_cast<double>(nr));
    const double informed = c < 0 ? 0.0 : weight(c, x) / x.total;
    return std::log((1.0 - uniform) * informed + uniform / nr);
}

// --- the moves

void Chain::use_informed(bool on, int pool) {
    inf_.reset();
    if (on && st_.nr_snp > 0) inform(pool);
    make_plan();
}

void Chain::inform(int pool) {
    inf_ = std::make_unique<InformedPart>();
    inf_->pool = pool;
    inf_->structure_repeats = !st_.binary && !st_.logistic ? 2 : 1;
    inf_->snps.prepare(st_, trait_, inf_->pool);
    inf_->others.assign(words_, 0);
    inf_->factors.prepare(st_);
    inf_->factors.set_trait(st_, trait_);
    inf_->factor_ok.assign(static_cast<std::size_t>(st_.nr_env), 0);
}

void Chain::informed_condition() {
    if (cur_.count == 1) return;
    const int s = rg_.IRandom(1, cur_.count - 1);
    const auto S = static_cast<std::size_t>(s);
    const int k = cur_.nr_active[S];
    const int j = k == 1 ? 0 : rg_.IRandom(0, k - 1);
    const Condition old = cur_cond_[index(s, j)];
    if (old.q >= st_.nr_snp) return;  // a factor: left to the written moves
    // The other conditions' SNPs (skipped as candidates) and members.
    std::array<int, kSlots> skip{};
    const int nr_skip = snp_conditions(s, j, skip);
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    const int nr = (st_.nr_snp - nr_skip) * nm - 1;  // proposable candidates besides the current one
    if (nr < 1) return;
    const ClassStats& cs = class_stats_without(s, j);
    WeightTable& w = inf_->snps.w;
    inf_->snps.log_weights(st_, cs, gain_of(cur_.mean[S]), skip.data(), nr_skip, w);
    // Candidates as (SNP, mask) over every SNP, and as positions in the pool
    // of the weighted draw (-1: not in it).
    const int mi = InformedWeights::mask_index(static_cast<int>(old.value));
    const int self_all = old.q * nm + mi;
    const int self = inf_->snps.position(old.q) < 0 ? -1 : inf_->snps.position(old.q) * nm + mi;
    int all, c;
    if (static_cast<double>(rg_.Random()) < kUniformShare || !(w.without(self).total > 0)) {
        do all = rg_.IRandom(0, st_.nr_snp * nm - 1);
        while (all == self_all || (nr_skip > 0 && std::binary_search(skip.begin(), skip.begin() + nr_skip, all / nm)));
        c = inf_->snps.position(all / nm) < 0 ? -1 : inf_->snps.position(all / nm) * nm + all % nm;
    } else {
        c = w.draw(self, static_cast<double>(rg_.Random()));
        all = inf_->snps.pool_snp(c / nm) * nm + c % nm;
    }
    // The reverse move sees the same members and means, so the same
    // weights; only the excluded candidate changes its normaliser.
    const double r = w.log_proposal(self, c, kUniformShare, nr) - w.log_proposal(c, self, kUniformShare, nr);
    prop_cond_[index(s, j)] = Condition{all / nm, static_cast<float>(InformedWeights::mask(all % nm))};
    rebuild_members(s);
    for (int t = 0; t < kSlots; ++t) src_[static_cast<std::size_t>(t)] = t < prop_.count ? t : -1;
    place();
    test(r, MoveKind::swap);
}

Gain Chain::gain_of(float inside) const {
    if (!logit_) return Gain(st_.binary != 0, inside, cur_.mean[0], sd_);
    const auto expit = [](double a) { return 1.0 / (1.0 + std::exp(-a)); };
    return Gain(true, expit(inside), expit(cur_.mean[0]), sd_);
}

double Chain::factor_birth_share() const {
    for (int e = 0; e < st_.nr_env; ++e)
        if (inf_->factors.usable(e)) return kFactorBirthShare;
    return 0.0;
}

void Chain::birth_weights(float inside, bool snp) {
    // Drawn from and then weighed again in one birth: computed once.
    if (inf_->birth_weights_of == (snp ? 1 : 2)) return;
    inf_->birth_weights_of = snp ? 1 : 2;
    // Where the mean is drawn after the conditions, the weights integrate
    // over it; else they take the mean drawn before.
    const bool binary = st_.binary != 0;
    const Gain gain = birth_mean_follows()
                          ? Gain::marginal(binary, cur_.mean[0], sd_, mp_.centre, mp_.sd,
                                           st_.higher_mean && !binary ? std::max(mp_.lo, cur_.mean[0]) : mp_.lo, mp_.hi)
                          : gain_of(inside);
    if (snp) {
        inf_->snps.log_weights(st_, inf_->snps.all_individuals(st_), gain, nullptr, 0, inf_->snps.w);
        return;
    }
    for (int e = 0; e < st_.nr_env; ++e) inf_->factor_ok[static_cast<std::size_t>(e)] = inf_->factors.usable(e) ? 1 : 0;
    inf_->factors.weigh(st_, nullptr, gain, inf_->factor_ok);
}

bool Chain::informed_birth_conditions(int s) {
    if (!inf_) return false;
    const double u = static_cast<double>(rg_.Random());
    if (u >= kInformedBirthShare) return false;
    const auto S = static_cast<std::size_t>(s);
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    prop_.nr_active[S] = 1;
    if (u >= kInformedBirthShare * factor_birth_share()) {
        birth_weights(prop_.mean[S], true);
        const int c = inf_->snps.w.draw(-1, static_cast<double>(rg_.Random()));
        prop_cond_[index(s, 0)] =
            Condition{inf_->snps.pool_snp(c / nm), static_cast<float>(InformedWeights::mask(c % nm))};
    } else {
        birth_weights(prop_.mean[S], false);
        const FactorWeights::Pick p = inf_->factors.draw(static_cast<double>(rg_.Random()));
        prop_cond_[index(s, 0)] = Condition{st_.nr_snp + p.e, static_cast<float>(p.sign) * FRandom(rg_, p.from, p.to)};
    }
    return true;
}

double Chain::birth_log_proposal(int k, const Condition* conds, float mean) {
    // The written birth: k uniform, a uniform k-set, values from their prior
    // (which cancel against the prior's); the informed ones: one SNP
    // condition, or one factor condition, by weight, over its value's prior.
    const double written = -std::log(static_cast<double>(st_.max_active)) - st_.log_choose(k);
    if (!inf_) return written;
    const double w_share = std::log1p(-kInformedBirthShare) + written;
    if (k != 1) return w_share;
    const Condition& c0 = conds[0];
    const bool snp = c0.q < st_.nr_snp;
    if (snp ? inf_->snps.position(c0.q) < 0 : !inf_->factors.usable(c0.q - st_.nr_snp)) return w_share;
    birth_weights(mean, snp);
    const int nm = InformedWeights::nr_masks(st_.allow_four);
    const double f = factor_birth_share();
    const double by_weight =
        snp ? std::log(kInformedBirthShare * (1.0 - f) * nm *
                       inf_->snps.w.chance(inf_->snps.position(c0.q) * nm +
                                               InformedWeights::mask_index(static_cast<int>(c0.value)),
                                           -1))
            : std::log(kInformedBirthShare * f * inf_->factors.weighted_over_prior(c0.q - st_.nr_snp, c0.value));
    const double top = std::max(w_share, by_weight);
    return top + std::log(std::exp(w_share - top) + std::exp(by_weight - top));
}

}  // namespace tovik::fast
