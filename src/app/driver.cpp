#include "app/driver.hpp"

#include <memory>
#include <new>

#include "app/command_line.hpp"
#include "app/options.hpp"
#include "model/matrix.hpp"
#include "util/console.hpp"
#include "util/rng.hpp"

namespace tovik {

namespace {

void check_or_fatal(Matrix& m, Console& con, int line, const char* text) {
    if (m.check_env() != 0) con.fatal(kDriverSource, line, text);
}

void sweep(Matrix& m, const Settings& set, Console& con, int t) {
    check_or_fatal(m, con, 105, "env error 1");
    m.iteration = t;
    m.update_snp_one();
    m.update_adjust(0.2f);
    check_or_fatal(m, con, 118, "env error 2");
    m.update_env_one(0, -1);
    m.update_mean_normal(-1);
    m.update_active_risk_parameters();
    m.move_active_risk_parameters();
    if (set.use_missing_file != 0.0f) m.update_missing_fP(0);
    else m.update_missing(0);
    m.update_mean_normal(-1);
    m.generate_p_riskset();
    m.calc_p_likelihood();
    m.test(0.0f);
    check_or_fatal(m, con, 149, "env error 3");
    m.update_riskset_nr();
    check_or_fatal(m, con, 153, "env error 5");
    for (int u = 0; u < set.mean_update_ratio; ++u) {
        m.update_varians(set.var_change);
        m.update_mean_normal(-1);
    }
}

// P(nm>0) of the unpermuted run of the latest data file and how many of its
// permutation runs exceeded it; what the p-value lines report.
struct PermutationSummary {
    bool filled = false;
    float P0 = 0.0f, Q0 = 0.0f;
    int above = 0, above_q = 0;
};

struct DataFileRun {
    const Settings& set;
    Console& con;
    Rng& rg;
    PermutationSummary& summary;

    void operator()(const std::string& name) {
        con.out << "# file: " << name << '\n';
        const int M = set.runtime / set.sample_rate;
        const int m0 = set.das_burnin / set.sample_rate;
        auto m = std::make_unique<Matrix>(0, rg, set, con);
        m->make_from_settings();
        if (set.use_missing_file != 0.0f) m->open_missingfile(set.missing_threshold);
        m->generate_parameters(0);
        m->print_var();
        if (set.print != 0) con.out << "# start SD " << m->sd << '\n';

        // The counted samples are the sample points after the burn-in, in
        // sweep order; they are added up as they come (the same float sums
        // as adding a table of them afterwards, in the same order).
        std::vector<float> with(static_cast<std::size_t>(set.max_riskset));
        std::vector<float> without(static_cast<std::size_t>(set.max_riskset));
        for (int j = 0; j <= set.nr_permutations; ++j) {
            std::fill(with.begin(), with.end(), 0.0f);
            std::fill(without.begin(), without.end(), 0.0f);
            long long sample_counter = 1;
            if (j > 0) {
                m->perm_matrix();
                m->generate_parameters(0);
            }
            for (int t = 0; t <= set.runtime; ++t) {
                sweep(*m, set, con, t);
                bool mean_check = true;
                if (sample_counter * set.sample_rate == t) {
                    ++sample_counter;
                    if (t <= set.das_burnin) {
                        mean_check = false;
                    } else {
                        without[static_cast<std::size_t>(m->true_nr_riskset() - 1)] += 1.0f;
                        with[static_cast<std::size_t>(m->nr_riskset - 1)] += 1.0f;
                        if (j == 0 && set.print % 2 != 0) {
                            con.out << '\n';
                            m->print_sample(t);
                            if (m->nr_riskset > 1) m->print_active_risk_parameters(0);
                        }
                        if (set.print == 3) m->print_active_risk_parameters(0);
                    }
                }
                if (mean_check && (set.higher_mean & 1))
                    for (int s = 1; s < m->nr_riskset; ++s)
                        if (m->mean[0] > m->mean[static_cast<std::size_t>(s)]) con.pause("fejl med mean");
            }
            posterior(j, with, without, M - m0);
        }
        m->delete_matrix();
    }

    void posterior(int j, std::vector<float>& with, std::vector<float>& without, int counted) {
        if (j == 0) con.out << "# Posterior distribution with and without empty risk sets" << '\n';
        else con.out << "permutation " << j << " ";
        // With no counted sample the fractions stay 0 instead of 0/0.
        const float divisor = static_cast<float>(counted);
        for (int i = 0; i < set.max_riskset; ++i) {
            auto& a = with[static_cast<std::size_t>(i)];
            auto& b = without[static_cast<std::size_t>(i)];
            if (counted > 0) {
                a = a / divisor;
                b = b / divisor;
            }
            if (j == 0 && (a != 0.0f || b != 0.0f))
                con.out << "# " << i << " riskset " << a << " " << b << '\n';
        }
        const float P = 1.0f - with[0];
        const float Q = 1.0f - without[0];
        con.out << "# P(nm>0)= " << P << " " << Q << '\n';
        if (j == 0) {
            summary = PermutationSummary{true, P, Q, 0, 0};
        } else {
            if (P > summary.P0) ++summary.above;
            if (Q > summary.Q0) ++summary.above_q;
        }
    }
};

}  // namespace

int run_program(const std::vector<std::string>& args, ProgramIo io) {
    Console con(io.out, io.read_char, io.err);
    try {
        const CommandLine cl = parse_command_line(args);
        if (cl.help) {
            io.out << kUsage;
            return 0;
        }
        if (cl.version) {
            io.out << "tovik " << TOVIK_VERSION << '\n';
            return 0;
        }
        Settings set;
        set.theseed = cl.seed ? static_cast<std::int32_t>(*cl.seed) : static_cast<std::int32_t>(io.clock_seconds);
        Rng rg(static_cast<std::uint32_t>(set.theseed));

        const LegacyArguments la = parse_legacy(cl.legacy);
        if (la.optionfile) set.the_optionfile = *la.optionfile;
        if (la.missingfile) set.the_missingfile = *la.missingfile;
        const OptionLines lines = read_option_lines(set.the_optionfile, con);
        apply_option_lines(lines, set, io.err);
        if (cl.legacy.empty()) {
            io.out << "please input filename(s)";
            return 0;
        }

        PermutationSummary summary;
        DataFileRun run{set, con, rg, summary};
        for (const std::string& name : la.data_files) {
            set.the_filename = name;
            run(name);
        }
        // With no data file (or no run) nothing is there to report.
        if (set.nr_permutations > 0 && summary.filled) {
            const auto runs = static_cast<float>(set.nr_permutations);
            io.out << "unpermutated posterior=" << summary.P0 << '\n';
            io.out << "simulated p-value=" << static_cast<float>(summary.above) / runs << '\n';
            io.out << "simulated p-value=" << static_cast<float>(summary.above_q) / runs << " without empty risk sets"
                   << '\n';
        }
        return 0;
    } catch (const Exit& e) {
        io.out << e.text;
        io.out.flush();
        return e.status & 0xFF;
    } catch (const UserError& e) {
        io.out.flush();
        io.err << "tovik: " << e.message << '\n';
        return 255;
    } catch (const UsageError& e) {
        io.err << "tovik: " << e.message << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        io.out.flush();
        io.err << "tovik: out of memory (the study is larger than this machine can hold)" << '\n';
        return 255;
    }
}

}  // namespace tovik
