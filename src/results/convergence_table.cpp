/*
 * Gathers one value per counted draw from the chains of run 0 and turns these series into
 * diagnostics rows, warnings and a TSV table. While the job runs, chain_observer hands each chain
 * its own Chain, whose sample method appends to the series; save_chain and load_chain carry that
 * state across a restart. After that, rows() reduces the series to one row per quantity and keeps
 * the result, and the worst values, the warnings and the table are all read from it. The mutex
 * guards the table of chains, not the series inside a Chain.
 */
#include "results/convergence_table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "results/atomic_file.hpp"
#include "convergence/diagnostics.hpp"
#include "results/model_tally.hpp"
#include "results/tsv.hpp"

namespace tovik {

namespace {
constexpr const char* kScalarNames[6] = {"log_likelihood",     "sd",          "baseline_mean", "risk_sets",
                                         "nonempty_risk_sets", "any_nonempty"};
// Whether scalar k is a parameter of a model with these terms.
constexpr bool scalar_is_parameter(int k, const ModelTerms& terms) { return k != 1 || terms.residual_sd; }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// The slots are counted from the member names_, which is initialised first; the argument has been
// moved from by then. Files without terms get a default ModelTerms, and each chain slot stays null
// until chain_observer fills it.
ConvergenceCollector::ConvergenceCollector(std::vector<std::vector<std::string>> parameter_names, int chains,
                                           int samples, std::vector<ModelTerms> terms)
    : names_(std::move(parameter_names)), terms_(std::move(terms)), chains_(chains),
      samples_(static_cast<std::size_t>(std::max(samples, 0))), chains_by_file_(names_.size()) {
    terms_.resize(names_.size());
    for (auto& file : chains_by_file_) file.resize(static_cast<std::size_t>(chains));
}

// The collector owns the Chain and the caller borrows it. A second call for the same key destroys
// the earlier Chain, so a pointer from the first call must no longer be in use. An index out of
// range throws from at().
SampleObserver* ConvergenceCollector::chain_observer(const StreamKey& key) {
    if (key.run != 0) return nullptr;
    std::lock_guard lock(mutex_);
    auto& slot = chains_by_file_.at(static_cast<std::size_t>(key.file)).at(static_cast<std::size_t>(key.chain));
    slot = std::make_unique<Chain>();
    for (auto& v : slot->scalars) v.reserve(samples_);
    return slot.get();
}

void ConvergenceCollector::save_chain(const StreamKey& key, ByteWriter& w) {
    if (key.run != 0) return;
    const Chain* c = nullptr;
    {
        // The lock covers the lookup alone. The series are then written without it, so the chain
        // must not be sampling meanwhile.
        std::lock_guard lock(mutex_);
        c = chains_by_file_.at(static_cast<std::size_t>(key.file)).at(static_cast<std::size_t>(key.chain)).get();
    }
    if (c) c->save(w);
}

void ConvergenceCollector::load_chain(const StreamKey& key, ByteReader& r) {
    if (key.run != 0) return;
    Chain* c = nullptr;
    {
        std::lock_guard lock(mutex_);
        c = chains_by_file_.at(static_cast<std::size_t>(key.file)).at(static_cast<std::size_t>(key.chain)).get();
    }
    // chain_observer takes mutex_ itself, and a std::mutex cannot be locked twice by one thread,
    // so the block above has to end first.
    if (!c) c = static_cast<Chain*>(chain_observer(key));
    c->load(r, samples_);
}

void ConvergenceCollector::Chain::save(ByteWriter& w) const {
    for (const auto& v : scalars) w.put_vector(v);
    std::vector<int> ever;
    for (const auto& [q, series] : included) ever.push_back(q);
    // Sorting makes the bytes independent of the hash map's iteration order. The ids go first and
    // the series follow in the same order, which is how load pairs them up.
    std::sort(ever.begin(), ever.end());
    w.put_vector(ever);
    for (int q : ever) w.put_vector(included.at(q));
    w.put<std::uint64_t>(draws);
}

void ConvergenceCollector::Chain::load(ByteReader& r, std::size_t reserve) {
    for (auto& v : scalars) {
        v = r.get_vector<double>();
        // The assignment above replaced the buffer reserved by chain_observer, so room for the
        // remaining draws is made again.
        v.reserve(std::max(reserve, v.size()));
    }
    included.clear();
    for (int q : r.get_vector<int>()) included[q] = r.get_vector<std::uint8_t>();
    draws = static_cast<std::size_t>(r.get<std::uint64_t>());
    // Every series must hold exactly draws entries, since sample uses a series' length to tell
    // whether this draw is already recorded. A mismatch throws after the old state has been
    // overwritten.
    for (const auto& v : scalars)
        if (v.size() != draws) throw std::runtime_error("series of two lengths");
    for (const auto& [q, series] : included)
        if (series.size() != draws) throw std::runtime_error("series of two lengths");
}

// Keeps all series at one length, draws, with position d belonging to the same counted sample in
// each. Samples that are not counted leave no trace.
void ConvergenceCollector::Chain::sample(const ChainSample& m, int /*t*/, bool counted) {
    if (!counted) return;
    const SlotCounts members = count_members(m);
    int nonempty = 0;
    for (int s = 0; s < m.nr_riskset; ++s)
        if (members[static_cast<std::size_t>(s)] > 0) ++nonempty;
    // The order must match kScalarNames. Slot 0 is part of both counts and is taken off: with
    // nr_riskset 4 and members in slots 0, 1 and 3, the last three values are 3, 2 and 1.
    scalars[0].push_back(m.like);
    scalars[1].push_back(m.sd);
    scalars[2].push_back(m.mean[0]);
    scalars[3].push_back(m.nr_riskset - 1);
    scalars[4].push_back(nonempty - 1);
    scalars[5].push_back(nonempty - 1 > 0 ? 1.0 : 0.0);
    now.clear();
    for (int s = 1; s < m.nr_riskset && s < kSlotCapacity; ++s) {
        if (members[static_cast<std::size_t>(s)] == 0) continue;
        const SlotConditions& c = m.conditions[static_cast<std::size_t>(s)];
        for (int k = 0; k < c.count; ++k) now.push_back(c.parameter[k]);
    }
    for (int q : now) {
        auto& series = included[q];
        // A parameter met for the first time gets zeros for the draws it missed. First included in
        // the fourth draw, when draws is 3, it becomes 0, 0, 0 and then 1 from the push below.
        if (series.empty()) {
            series.reserve(std::max(draws + 1, series.capacity()));
            series.assign(draws, 0);
        }
        // The same parameter can stand in now more than once, from several risk sets. After the
        // first push the length is draws + 1, so repeats add nothing.
        if (series.size() == draws) series.push_back(1);
    }
    // Counting the draw first makes the series that got no 1 above exactly one short, and these
    // receive their 0 here.
    ++draws;
    for (auto& [q, series] : included)
        if (series.size() < draws) series.push_back(0);
}

std::vector<double> ConvergenceCollector::Chain::inclusion(int q) const {
    const auto it = included.find(q);
    if (it == included.end()) return std::vector<double>(draws, 0.0);
    return std::vector<double>(it->second.begin(), it->second.end());
}

// Computes once without taking the lock, so it must run after sampling has ended and not from two
// threads at first call. Draws added later do not change the rows. A file with any chain slot
// still null gets no rows at all.
const std::vector<ConvergenceRow>& ConvergenceCollector::rows() {
    if (computed_) return rows_;
    computed_ = true;
    for (std::size_t f = 0; f < chains_by_file_.size(); ++f) {
        const auto& chains = chains_by_file_[f];
        bool complete = !chains.empty();
        for (const auto& c : chains) complete = complete && c != nullptr;
        if (!complete) continue;
        auto diagnose = [](ConvergenceRow& row, const Draws& draws) {
            // The row keeps its NaN values when there are no draws or the first chain has fewer
            // than 4.
            if (draws.empty() || draws[0].size() < 4) return;
            const Convergence v = convergence(draws);
            row.rhat = v.rhat;
            row.ess_bulk = v.ess_bulk;
            row.ess_tail = v.ess_tail;
            row.mcse = mcse_mean(draws);
        };
        auto add = [&](const std::string& name, auto pick, bool parameter = true) {
            ConvergenceRow row{static_cast<int>(f), name, kNaN, kNaN, kNaN, kNaN, parameter};
            Draws draws;
            // A quantity outside the model leaves draws empty, so diagnose returns at once and the
            // row is all NaN.
            if (parameter)
                for (const auto& c : chains) draws.push_back(pick(*c));
            diagnose(row, draws);
            rows_.push_back(std::move(row));
        };
        for (int k = 0; k < 6; ++k)
            add(
                kScalarNames[k], [k](const Chain& c) { return c.scalars[k]; }, scalar_is_parameter(k, terms_[f]));
        const auto& names = names_[f];
        // A parameter no chain included has the same all-zero draws as any
        // other such: diagnosed once.
        std::optional<ConvergenceRow> never;
        for (std::size_t q = 0; q < names.size(); ++q) {
            const int p = static_cast<int>(q);
            bool seen = false;
            // One chain that included the parameter is enough; inclusion() supplies zeros for the
            // others.
            for (const auto& c : chains) seen = seen || c->included.count(p) > 0;
            if (seen) {
                add("inclusion_" + names[q], [p](const Chain& c) { return c.inclusion(p); });
                continue;
            }
            if (!never) {
                // Kept per file, because the number of draws may differ between files. The name
                // stays empty here and is set on each copy, which keeps the rows in parameter
                // order.
                never = ConvergenceRow{static_cast<int>(f), "", kNaN, kNaN, kNaN, kNaN, true};
                Draws draws;
                for (const auto& c : chains) draws.push_back(c->inclusion(p));
                diagnose(*never, draws);
            }
            ConvergenceRow row = *never;
            row.quantity = "inclusion_" + names[q];
            rows_.push_back(std::move(row));
        }
    }
    return rows_;
}

double ConvergenceCollector::worst_rhat(int file) {
    double worst = kNaN;
    // The negated comparison is true while worst is still NaN, so the first finite value is taken;
    // worst < r.rhat would never start. Values 1.002, NaN, 1.03 give 1.03.
    for (const ConvergenceRow& r : rows())
        if (r.file == file && r.parameter && std::isfinite(r.rhat) && !(worst >= r.rhat)) worst = r.rhat;
    return worst;
}

double ConvergenceCollector::worst_ess_bulk(int file) {
    double worst = kNaN;
    // Negated for the same reason as in worst_rhat, here keeping the smallest.
    for (const ConvergenceRow& r : rows())
        if (r.file == file && r.parameter && std::isfinite(r.ess_bulk) && !(worst <= r.ess_bulk)) worst = r.ess_bulk;
    return worst;
}

std::vector<std::string> ConvergenceCollector::warnings(const std::vector<std::string>& file_names) {
    std::vector<std::string> out;
    const auto& all = rows();
    for (std::size_t f = 0; f < file_names.size(); ++f) {
        // The worst first few of each kind, then how many more.
        std::ostringstream high, low;
        int n_high = 0, n_low = 0;
        for (const ConvergenceRow& r : all) {
            if (r.file != static_cast<int>(f) || !r.parameter) continue;
            if (std::isfinite(r.rhat) && r.rhat > kRhatLimit) {
                // Names the first four in row order and counts the rest: with six above the limit,
                // four are listed, followed by "and 2 more".
                if (n_high < 4) high << (n_high ? ", " : "") << r.quantity << " " << r.rhat;
                ++n_high;
            }
            // Two quantities can qualify, so this list needs no cap.
            const bool key_quantity = r.quantity == "log_likelihood" || r.quantity == "any_nonempty";
            if (key_quantity && std::isfinite(r.ess_bulk) && r.ess_bulk < kEssLimit) {
                low << (n_low ? ", " : "") << r.quantity << " " << r.ess_bulk;
                ++n_low;
            }
        }
        const std::string& name = file_names[f];
        if (n_high > 0) {
            std::ostringstream w;
            w << "tovik: warning: " << name << ": R-hat above " << kRhatLimit << " (" << high.str();
            if (n_high > 4) w << " and " << n_high - 4 << " more";
            w << "): the chains have not mixed; run more sweeps (--set run_time=..., burn_in about a quarter)"
              << (chains_ == 1 ? " and several chains (--chains 4)" : "");
            out.push_back(w.str());
        }
        if (n_low > 0) {
            std::ostringstream w;
            w << "tovik: warning: " << name << ": bulk effective sample size below " << kEssLimit << " (" << low.str()
              << "): P(nm>0) is uncertain; run more sweeps or more chains (--chains)";
            out.push_back(w.str());
        }
    }
    return out;
}

namespace {
// Holds references, so it is built for one add_fields call and not stored.
struct DiagnosticsRow {
    const ConvergenceRow& r;
    const std::string& file;
};
using DR = DiagnosticsRow;

// The header and the fields both come from this table, so a column is added or moved in one place.
// File 0 is shown as 1.
constexpr TsvColumn<DR> kDiagnosticsColumns[] = {
    {"file_index", [](TsvLine& l, const DR& d) { l.integer(d.r.file + 1); }},
    {"file", [](TsvLine& l, const DR& d) { l.text(d.file); }},
    {"quantity", [](TsvLine& l, const DR& d) { l.text(d.r.quantity); }},
    {"rhat", [](TsvLine& l, const DR& d) { l.number(d.r.rhat); }},
    {"ess_bulk", [](TsvLine& l, const DR& d) { l.number(d.r.ess_bulk); }},
    {"ess_tail", [](TsvLine& l, const DR& d) { l.number(d.r.ess_tail); }},
    {"mcse", [](TsvLine& l, const DR& d) { l.number(d.r.mcse); }},
};
}  // namespace

// The header is written even when there are no rows. file_names is indexed unchecked and must
// cover each file that has rows.
void ConvergenceCollector::write(AtomicFile& f, const std::vector<std::string>& file_names) {
    f.write(columns_header(kDiagnosticsColumns));
    TsvLine line;
    for (const ConvergenceRow& r : rows()) {
        add_fields(line, kDiagnosticsColumns, DiagnosticsRow{r, file_names[static_cast<std::size_t>(r.file)]});
        f.write(line.end());
    }
}

}  // namespace tovik
