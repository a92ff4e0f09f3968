// Allele frequencies, imputation, the missing-genotype file and the two
// redraw moves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support.hpp"
#include "util/sampling.hpp"

namespace tovik {
namespace {

using testing::Harness;
using testing::make_record;
using testing::small_settings;

// One line per individual: trait i + 1, then the genotype codes geno[s][i].
std::string study_text(const std::vector<std::vector<int>>& geno, const std::vector<float>& traits = {}) {
    // The first SNP's length sets the number of rows, so the other SNP vectors, and traits when
    // given, must be at least as long. An empty geno throws at at(0).
    const std::size_t n = geno.at(0).size();
    std::ostringstream o;
    for (std::size_t i = 0; i < n; ++i) {
        o << (traits.empty() ? static_cast<float>(i + 1) : traits[i]);
        for (const auto& snp : geno) o << ' ' << snp[i];
        o << '\n';
    }
    return o.str();
}

// Builds a record with no factor or covariate columns: column 0 is the trait and column 1 + s
// holds SNP s. h.set is replaced as a whole here, so a test has to make its own changes to the
// settings after this call.
std::unique_ptr<Matrix> study(Harness& h, const std::vector<std::vector<int>>& geno,
                              const std::vector<float>& traits = {}) {
    h.set = small_settings(static_cast<int>(geno.at(0).size()), static_cast<int>(geno.size()), 0);
    return make_record(h, study_text(geno, traits));
}

// The imputation draw replayed on a copy of the generator.
int replay_impute(Rng& copy, float maf) {
    // Each draw below maf adds one to the base code 1: with maf 0.5, draws of 0.2 and 0.7 give
    // code 2. Both draws are taken even when maf is 0 and the result is certain, which keeps the
    // copy in step with the generator under test.
    const float r1 = FRandom(copy, 0.0f, 1.0f);
    const float r2 = FRandom(copy, 0.0f, 1.0f);
    return 1 + (r1 < maf ? 1 : 0) + (r2 < maf ? 1 : 0);
}

// Returns the column by value, so a snapshot taken before a move keeps the old codes when the move
// rewrites the table.
std::vector<float> snp_cells(const Matrix& m, int s) {
    std::vector<float> v;
    for (int i = 0; i < m.nr_individuals; ++i) v.push_back(m.data(i, 1 + s));
    return v;
}

// Row-major number of a cell, which has to equal the key under which the record stores file
// probabilities. With 8 SNPs, individual 3 and SNP 7 give 3 * 8 + 7 = 31. The cast comes before
// the product so that it is formed in 64 bits.
std::int64_t cell_key(const Matrix& m, int i, int s) { return static_cast<std::int64_t>(i) * m.nr_snp + s; }

// One SNP column and what calc_maf should make of it. The frequency is the sum of code - 1 over
// the present cells, divided by twice their number: codes 1 2 3 and a missing one give (0 + 1 + 2)
// / 6 = 0.5.
struct MafCase {
    const char* name;
    std::vector<int> codes;
    float maf;
    int imputed;  // the code every missing cell gets, 0 when it depends on the draws
};

TEST(CalcMaf, FrequencyAndImputation) {
    // The row with code 5 shows that codes are not clamped: 5, 1 and 1 contribute 4 + 0 + 0 over 2
    // * 3, hence 4 / 6.
    const MafCase cases[] = {
        {"codes 1 2 3 and one missing", {1, 2, 3, 0}, 0.5f, 0},
        {"all present codes 1", {1, 0, 1, 1, 0}, 0.0f, 1},
        {"all present codes 3", {3, 3, 0, 3}, 1.0f, 3},
        {"half missing", {2, 0, 2, 0}, 0.5f, 0},
        {"nothing missing", {1, 3, 3, 2}, 0.625f, 0},
        {"code outside 0 .. 3 counts as written", {5, 1, 0, 1}, 4.0f / 6, 0},
        // Nothing to estimate from: an even frequency.
        {"no present genotype", {0, 0, 0}, 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = study(h, {c.codes});
        // The copy has to be taken between building the record and calc_maf, so that both
        // generators start the imputation from the same state.
        Rng copy = h.rg;
        m->calc_maf();
        EXPECT_FLOAT_EQ(m->maf[0], c.maf);
        std::vector<int> missing;
        for (int i = 0; i < static_cast<int>(c.codes.size()); ++i)
            if (c.codes[static_cast<std::size_t>(i)] == 0) missing.push_back(i);
        EXPECT_EQ(m->missing_ind[0], missing);
        EXPECT_EQ(m->nr_missing[0], static_cast<int>(missing.size()));
        for (int i = 0; i < static_cast<int>(c.codes.size()); ++i) {
            const int code = c.codes[static_cast<std::size_t>(i)];
            if (code != 0) {
                EXPECT_EQ(m->data(i, 1), static_cast<float>(code));
                continue;
            }
            // Missing cells are replayed in rising order of individual. Present cells skip this
            // step through the continue above, because they use no draws.
            const int want = replay_impute(copy, m->maf[0]);
            EXPECT_EQ(m->data(i, 1), static_cast<float>(want)) << "individual " << i;
            if (c.imputed != 0) {
                EXPECT_EQ(want, c.imputed);
            }
        }
        // Equal next values show that calc_maf used exactly the draws replayed here; one extra or
        // one missing draw would put the two generators out of step.
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom()) << "other draws were made";
    }
}

TEST(CalcMaf, FrequenciesComeFirstAndDrawsGoSnpBySnp) {
    // Missing cells interleaved across SNPs: all frequencies are computed
    // from the present codes, then SNP 0's cells are drawn, then SNP 1's...
    const std::vector<std::vector<int>> geno = {
        {1, 0, 3, 2, 0, 1, 0, 2, 2, 0, 3, 1},
        {0, 2, 0, 1, 1, 0, 3, 0, 1, 1, 0, 1},
        {3, 3, 0, 0, 2, 3, 3, 0, 0, 3, 2, 0},
    };
    Harness h;
    auto m = study(h, geno);
    Rng copy = h.rg;
    m->calc_maf();
    // The expected sums come from the literal codes and not from m->data, whose missing cells have
    // been filled by now and would shift the frequency.
    for (int s = 0; s < 3; ++s) {
        float sum = 0.0f;
        int present = 0;
        for (int g : geno[static_cast<std::size_t>(s)])
            if (g != 0) {
                sum += static_cast<float>(g - 1);
                ++present;
            }
        EXPECT_FLOAT_EQ(m->maf[static_cast<std::size_t>(s)], sum / static_cast<float>(2 * present)) << s;
    }
    // The loop order is part of the check: with individuals on the outside, the copy's draws would
    // be matched to the wrong cells.
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 12; ++i) {
            if (geno[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] != 0) continue;
            const int want = replay_impute(copy, m->maf[static_cast<std::size_t>(s)]);
            EXPECT_EQ(m->data(i, 1 + s), static_cast<float>(want)) << "SNP " << s << " individual " << i;
        }
    }
    EXPECT_EQ(h.rg.BRandom(), copy.BRandom());
}

// Five individuals, eight SNPs; individual 3 misses every genotype.
std::unique_ptr<Matrix> file_study(Harness& h) {
    // All eight SNPs share the same five codes, so the only zeros are in the row of individual 3.
    std::vector<std::vector<int>> geno(8, std::vector<int>{2, 1, 3, 0, 2});
    return study(h, geno);
}

// The file name is set after file_study, which replaces the settings. calc_maf is not run, so a
// cell that the file leaves open still reads 0 and can be told from a fixed one.
std::unique_ptr<Matrix> with_missing_file(Harness& h, const std::string& text, float threshold) {
    auto m = file_study(h);
    h.set.the_missingfile = h.dir.write("missing.txt", text);
    m->open_missingfile(threshold);
    return m;
}

// A file line holds individual, SNP and the probabilities of genotypes 1, 2 and 3. A line either
// fixes the cell to a genotype or leaves it as it is and stores running sums; i and s name the
// cell to inspect.
struct FileCase {
    const char* name;
    std::string text;
    float threshold;
    int i, s;
    float cell;                     // cell afterwards
    std::vector<float> cumulative;  // stored probabilities, empty when none
};

std::vector<float> cum(float p1, float p2, float p3) {
    // The sums are formed in long double and rounded to float once, with the third taken as (c +
    // b) + a, because the test compares them exactly. Probabilities 0.2, 0.5 and 0.3 give about
    // 0.2, 0.7 and 1.
    const long double a = p1, b = p2, c = p3;
    return {p1, static_cast<float>(b + a), static_cast<float>((c + b) + a)};
}

TEST(MissingFile, ThresholdRules) {
    // A genotype is fixed when its probability exceeds the threshold, starting with genotype 1. So
    // 0.9 against 0.9 fixes nothing, while a threshold of -0.1 lets even probability 0 pass and
    // picks genotype 1 from 0 0 1.
    const FileCase cases[] = {
        {"genotype 1 fixed", "3 7 0.95 0.05 0\n", 0.9f, 3, 7, 1, {}},
        {"genotype 2 fixed", "3 7 0.05 0.95 0\n", 0.9f, 3, 7, 2, {}},
        {"genotype 3 fixed", "3 7 0 0.05 0.95\n", 0.9f, 3, 7, 3, {}},
        {"nothing fixed", "3 7 0.2 0.5 0.3\n", 0.9f, 3, 7, 0, cum(0.2f, 0.5f, 0.3f)},
        {"comparison is strict", "3 7 0.9 0.1 0\n", 0.9f, 3, 7, 0, cum(0.9f, 0.1f, 0.0f)},
        {"threshold 1 fixes nothing", "3 7 1 0 0\n", 1.0f, 3, 7, 0, cum(1, 0, 0)},
        {"threshold above 1", "3 7 0 1 0\n", 1.5f, 3, 7, 0, cum(0, 1, 0)},
        {"negative threshold fixes genotype 1", "3 7 0 0 1\n", -0.1f, 3, 7, 1, {}},
        {"fixed genotype overwrites a present one", "1 2 0 0 0.95\n", 0.9f, 1, 2, 3, {}},
        {"SNP 2.7 is SNP 2", "3 2.7 0.95 0.05 0\n", 0.9f, 3, 2, 1, {}},
        {"individual -0.5 is individual 0", "-0.5 4 0 0.95 0\n", 0.9f, 0, 4, 2, {}},
        {"later line acts on the result", "3 7 0.95 0.05 0\n3 7 0.05 0.95 0\n", 0.9f, 3, 7, 2, {}},
        {"empty line ends the data", "\n3 7 0.95 0.05 0\n", 0.9f, 3, 7, 0, {}},
        {"short line ends the data", "3 7 0.95\n3 7 0.95 0.05 0\n", 0.9f, 3, 7, 0, {}},
        {"carriage return line feed", "3 7 0.95 0.05 0\r\n", 0.9f, 3, 7, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = with_missing_file(h, c.text, c.threshold);
        EXPECT_EQ(h.out.str(), "");
        EXPECT_EQ(m->data(c.i, 1 + c.s), c.cell);
        auto it = m->missing_gt_prob.find(cell_key(*m, c.i, c.s));
        if (c.cumulative.empty()) {
            // The whole map must be empty, not just this key, so a probability filed under a wrong
            // cell would show up too.
            EXPECT_TRUE(m->missing_gt_prob.empty());
        } else {
            ASSERT_NE(it, m->missing_gt_prob.end());
            EXPECT_EQ(m->missing_gt_prob.size(), 1u);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(it->second[static_cast<std::size_t>(k)], c.cumulative[static_cast<std::size_t>(k)]) << k;
        }
    }
}

TEST(MissingFile, StoredSumsOfTheExample) {
    Harness h;
    auto m = with_missing_file(h, "3 7 0.2 0.5 0.3\n", 0.9f);
    const auto& c = m->missing_gt_prob.at(cell_key(*m, 3, 7));
    EXPECT_FLOAT_EQ(c[0], 0.2f);
    EXPECT_FLOAT_EQ(c[1], 0.7f);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    // The fixed genotype is no longer missing at the start of a run.
    Harness h2;
    auto m2 = with_missing_file(h2, "3 7 0.95 0.05 0\n", 0.9f);
    m2->calc_maf();
    EXPECT_TRUE(m2->missing_ind[7].empty());
    // SNP 6 still lists individual 3, so the file line fixed the one cell it names and not the
    // individual's whole row.
    EXPECT_EQ(m2->missing_ind[6], std::vector<int>{3});
}

TEST(MissingFile, FatalDiagnostics) {
    {
        // Each block has its own Harness, so the output compared below holds the text of one
        // failure. The fatal path arrives as an Exit exception carrying the status, which lets the
        // test go on.
        Harness h;
        auto m = file_study(h);
        h.set.the_missingfile = h.dir.path() + "/absent.txt";
        try {
            m->open_missingfile(0.9f);
            ADD_FAILURE() << "no fatal diagnostic";
        } catch (const Exit& e) {
            EXPECT_EQ(e.status, -1);
        }
        EXPECT_EQ(h.out.str(), "source/tovikclass  1714:missingfile is not open\n");
        EXPECT_EQ(h.err.str(), "tovik: " + h.set.the_missingfile +
                                   ": cannot open the missing-genotype file: No such file or directory\n");
    }
    {
        Harness h;
        auto m = file_study(h);
        // The first line is valid and would store probabilities; the second has a sixth number. An
        // empty map afterwards shows that the file is checked to its end before any line takes
        // effect.
        h.set.the_missingfile = h.dir.write("missing.txt", "3 7 0.2 0.5 0.3\n3 6 0.2 0.5 0.3 9\n");
        try {
            m->open_missingfile(0.9f);
            ADD_FAILURE() << "no fatal diagnostic";
        } catch (const Exit& e) {
            EXPECT_EQ(e.status, -1);
        }
        EXPECT_EQ(h.out.str(), "line 2 in the input file\nsource/tovikclass  1729:in missingfile\n");
        // Nothing of the file was applied.
        EXPECT_TRUE(m->missing_gt_prob.empty());
    }
}

TEST(MissingFile, CellsOutsideTheStudyAreUserErrors) {
    // The study has individuals 0 to 4 and SNPs 0 to 7, so these lines step just past the upper
    // end or below 0 in one coordinate at a time.
    const char* lines[] = {"5 0 1 0 0\n", "-1 0 1 0 0\n", "0 8 1 0 0\n", "0 -3 1 0 0\n"};
    for (const char* bad : lines) {
        SCOPED_TRACE(bad);
        Harness h;
        auto m = file_study(h);
        h.set.the_missingfile = h.dir.write("missing.txt", std::string("3 7 0.2 0.5 0.3\n") + bad);
        try {
            m->open_missingfile(0.9f);
            ADD_FAILURE() << "no error";
        } catch (const UserError& e) {
            // rfind with start position 0 matches at the beginning of the message or not at all,
            // making this a prefix test. The number is 2 because a valid line precedes the bad
            // one.
            EXPECT_EQ(e.message.rfind(h.set.the_missingfile + ":2:", 0), 0u) << e.message;
        }
        EXPECT_EQ(h.out.str(), "");
    }
}

// A study with a risk set on SNP 0, state set by hand: slot 1 takes
// genotype `mask` and has mean `mean1`, the baseline mean `mean0`.
void set_risk_set(Matrix& m, int mask, float mean0, float mean1) {
    // Current and proposed fields are set alike, since the moves are expected to start from two
    // equal states.
    m.nr_riskset = m.p_nr_riskset = 2;
    for (auto* v : {&m.active, &m.p_active}) (*v)[static_cast<std::size_t>(m.pq(0, 1))] = 1;
    for (auto* v : {&m.risk_parameters, &m.p_risk_parameters})
        (*v)[static_cast<std::size_t>(m.pq(0, 1))] = static_cast<float>(mask);
    m.nr_active[1] = m.p_nr_active[1] = 1;
    m.active_risk_parameters[static_cast<std::size_t>(m.lk(0, 1))] = 0;
    m.p_active_risk_parameters[static_cast<std::size_t>(m.lk(0, 1))] = 0;
    m.mean[0] = m.p_mean[0] = mean0;
    m.mean[1] = m.p_mean[1] = mean1;
    // Order matters: membership is derived from the proposed parameters and the present cells, the
    // likelihood is then computed from that membership and the means, and both results are copied
    // to the current state.
    m.generate_p_riskset();
    m.riskset = m.p_riskset;
    m.calc_p_likelihood();
    m.like = m.p_like;
}

enum class Move { Maf, File };

// For both moves a snp of 0 means that the move draws the SNP itself; another value names the SNP
// and saves that draw. SNP 0 therefore cannot be asked for by number.
void run_move(Matrix& m, Move move, int snp) {
    if (move == Move::Maf) m.update_missing(snp);
    else m.update_missing_fP(snp);
}

TEST(MissingMoves, SnpWithoutMissingGenotypes) {
    for (Move move : {Move::Maf, Move::File}) {
        SCOPED_TRACE(move == Move::Maf ? "update_missing" : "update_missing_fP");
        Harness h;
        auto m = study(h, {{1, 2, 3, 1}, {2, 2, 1, 3}, {3, 1, 1, 2}});
        m->generate_parameters(0);
        const float like = m->like;
        std::vector<std::vector<float>> before;
        for (int s = 0; s < 3; ++s) before.push_back(snp_cells(*m, s));

        Rng copy = h.rg;
        run_move(*m, move, 0);
        // The comparison is there to advance the copy by one draw; which SNP came out does not
        // matter, as none has a missing cell.
        EXPECT_GE(copy.IRandom(0, 2), 0);  // only the SNP draw
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom());

        copy = h.rg;
        run_move(*m, move, 2);  // a named SNP: no draw at all
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom());

        for (int s = 0; s < 3; ++s) EXPECT_EQ(snp_cells(*m, s), before[static_cast<std::size_t>(s)]);
        EXPECT_EQ(m->like, like);
        EXPECT_EQ(m->p_like, like);
    }
}

TEST(MissingMoves, RedrawFromTheAlleleFrequency) {
    Harness h;
    // SNP 1 has present codes 1, 3 and 2, so its frequency is (0 + 2 + 1) / 6 = 0.5, the value
    // used in the replay below. SNP 0 is complete, so drawing it changes nothing.
    auto m = study(h, {{1, 1, 1, 1, 1, 1}, {1, 0, 3, 0, 2, 0}});
    m->generate_parameters(0);
    // One slot: the likelihood does not change, so the move is accepted
    // without a draw of its own.
    for (int call = 0; call < 8; ++call) {
        const auto before = snp_cells(*m, 1);
        Rng copy = h.rg;
        const int named = call % 2;  // 0: drawn at random
        m->update_missing(named);
        const int s = named == 0 ? copy.IRandom(0, 1) : 1;
        if (s == 1) {
            for (int i : {1, 3, 5}) EXPECT_EQ(m->data(i, 2), static_cast<float>(replay_impute(copy, 0.5f))) << i;
        } else {
            EXPECT_EQ(snp_cells(*m, 1), before);
        }
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom());
    }
}

TEST(MissingMoves, FileDrawRule) {
    // The stored cumulative probabilities against the one draw r of the move.
    struct Case {
        // Each probs function builds the stored sums around the r it is given, to hit the
        // boundaries exactly. The comparisons are strict: r below the first value gives 1,
        // otherwise r below the second gives 2, otherwise 3.
        const char* name;
        int genotype;
        std::array<float, 3> (*probs)(float r);
    } cases[] = {
        {"r below the first", 1,
         [](float r) {
             return std::array<float, 3>{std::nextafter(r, 2.0f), 1, 1};
         }},
        {"r equal to the first", 2,
         [](float r) {
             return std::array<float, 3>{r, std::nextafter(r, 2.0f), 1};
         }},
        {"r equal to the second", 3,
         [](float r) {
             return std::array<float, 3>{0, r, 1};
         }},
        {"third value is not used", 3,
         [](float r) {
             return std::array<float, 3>{0, r, 0};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto m = study(h, {{1, 2, 3, 1}, {2, 2, 0, 3}});
        m->generate_parameters(0);
        Rng copy = h.rg;
        // Reading r ahead on a copy tells the test which value the move will draw, so the stored
        // sums can be placed at it or one float step above it.
        const float r = FRandom(copy, 0.0f, 1.0f);
        m->missing_gt_prob[cell_key(*m, 2, 1)] = c.probs(r);
        // A second copy is needed because the first has already moved past r.
        Rng after = h.rg;
        m->update_missing_fP(1);
        EXPECT_EQ(m->data(2, 2), static_cast<float>(c.genotype));
        FRandom(after, 0.0f, 1.0f);
        EXPECT_EQ(h.rg.BRandom(), after.BRandom()) << "one draw per cell";
    }
}

TEST(MissingMoves, FileMoveWithoutProbabilitiesUsesTheAlleleFrequency) {
    Harness h;
    auto m = study(h, {{1, 2, 3, 1}, {3, 1, 0, 0}});
    m->generate_parameters(0);
    // Individual 3 gets stored sums while individual 2, also missing, gets none, so one call goes
    // through both ways of drawing. A draw from 0 to 1 is not below 0, which leaves genotype 3.
    m->missing_gt_prob[cell_key(*m, 3, 1)] = {0, 0, 1};  // always genotype 3
    for (int call = 0; call < 5; ++call) {
        Rng copy = h.rg;
        m->update_missing_fP(1);
        EXPECT_EQ(m->data(2, 2), static_cast<float>(replay_impute(copy, m->maf[1])));
        // Stands for the single draw of individual 3, made after the two for individual 2.
        FRandom(copy, 0.0f, 1.0f);
        EXPECT_EQ(m->data(3, 2), 3.0f);
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom());
    }
}

TEST(MissingMoves, RejectedMoveRestoresTheCells) {
    // Individual 3 is missing; its redraw always comes out as 3, which moves
    // it from the risk set that fits its trait into the baseline: a loss of
    // about 5000 in the log-likelihood, rejected without a draw.
    for (Move move : {Move::Maf, Move::File}) {
        SCOPED_TRACE(move == Move::Maf ? "update_missing" : "update_missing_fP");
        Harness h;
        // The present codes are all 3, so the frequency is 1 and the redraw from it gives 3 as
        // well. Trait 100 sets individual 3 apart from the others at 0.
        auto m = study(h, {{3, 3, 3, 0}}, {0, 0, 0, 100});
        m->generate_parameters(0);
        ASSERT_EQ(m->missing_ind[0], std::vector<int>{3});
        // The imputed 3 is overwritten with 1 to place the individual in the risk set. It stays in
        // missing_ind, so the moves still redraw it.
        m->set_data(3, 1, 1.0f);
        m->missing_gt_prob[cell_key(*m, 3, 0)] = {0, 0, 1};
        set_risk_set(*m, 1, 0.0f, 100.0f);
        ASSERT_EQ(m->riskset[3], 1);
        const float like = m->like;

        Rng copy = h.rg;
        run_move(*m, move, 0);
        // With one SNP the choice is certain, but the move still makes the call, so the copy has
        // to make it too.
        copy.IRandom(0, 0);
        if (move == Move::Maf) EXPECT_EQ(replay_impute(copy, 1.0f), 3);
        else FRandom(copy, 0.0f, 1.0f);
        EXPECT_EQ(h.rg.BRandom(), copy.BRandom());

        EXPECT_EQ(m->data(3, 1), 1.0f);
        EXPECT_EQ(m->riskset[3], 1);
        EXPECT_EQ(m->p_riskset[3], 1);
        EXPECT_EQ(m->like, like);
        EXPECT_EQ(m->p_like, like);
        // The restored code still places the individual as before.
        m->generate_p_riskset();
        // Membership is derived afresh from the cells here, so a code left at 3 would show even if
        // riskset itself had been restored.
        EXPECT_EQ(m->p_riskset, m->riskset);
    }
}

TEST(MissingMoves, CurrentStateMatchesTheCellsAfterEveryMove) {
    // Individuals of genotype 2 have trait about 5, the others about 0; the
    // risk set takes genotype 2 with mean 5. Redraws that misplace anyone are
    // mostly rejected, the others accepted.
    const int n = 40;
    std::vector<std::vector<int>> geno(2, std::vector<int>(n));
    std::vector<float> traits(n);
    for (int i = 0; i < n; ++i) {
        const int g = 1 + (i * 7) % 3;
        // SNP 0 is missing for individuals 0, 13, 26 and 39, but the trait below still follows g.
        // Individual 13 has g = 1 + 91 % 3 = 2 and trait 5.1, so it fits the risk set, while the
        // other three fit the baseline.
        geno[0][static_cast<std::size_t>(i)] = i % 13 == 0 ? 0 : g;
        geno[1][static_cast<std::size_t>(i)] = i % 4 == 1 ? 0 : 1 + i % 3;
        traits[static_cast<std::size_t>(i)] = (g == 2 ? 5.0f : 0.0f) + 0.1f * static_cast<float>(i % 3);
    }
    Harness h;
    auto m = study(h, geno, traits);
    m->generate_parameters(0);
    m->missing_gt_prob[cell_key(*m, 0, 0)] = {0.3f, 0.6f, 1.0f};
    set_risk_set(*m, 2, 0.0f, 5.0f);

    int changed = 0, kept = 0;
    for (int call = 0; call < 300; ++call) {
        const auto before = snp_cells(*m, 0);
        run_move(*m, call % 3 == 0 ? Move::File : Move::Maf, 0);
        const auto after = snp_cells(*m, 0);
        (after == before ? kept : changed)++;
        for (int s = 0; s < 2; ++s)
            for (int i : m->missing_ind[static_cast<std::size_t>(s)]) ASSERT_NE(m->data(i, 1 + s), 0.0f);
        // This has to be a copy, as it is the reference for two checks with generate_p_riskset
        // rewriting the proposed membership between them.
        const auto current = m->riskset;
        const float like = m->like;
        ASSERT_EQ(m->p_riskset, current) << "call " << call;
        m->generate_p_riskset();
        ASSERT_EQ(m->p_riskset, current) << "call " << call;
        // The likelihood is recomputed in full from the rebuilt membership and must equal the
        // stored one exactly, so a value left over from a rejected proposal would be caught.
        m->calc_p_likelihood();
        ASSERT_EQ(m->p_like, like) << "call " << call;
        m->p_like = like;
    }
    // Without both outcomes the loop could pass while SNP 0 was changed by every call or by none.
    EXPECT_GT(changed, 0);
    EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace tovik
