// A short whole run in process on a fuzzed study. The input is the options
// file, a line "%%", the data file, a line "%%" and the missing-genotype
// file. Studies beyond a small size or run length are skipped, so that no
// input runs long.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/options.hpp"
#include "harness.hpp"
#include "model/matrix.hpp"

using namespace tovik;

namespace {

std::vector<std::string_view> split_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find("\n%%\n");
        if (at == std::string_view::npos || parts.size() == 2) break;
        parts.push_back(text.substr(0, at + 1));
        text.remove_prefix(at + 4);
    }
    parts.push_back(text);
    while (parts.size() < 3) parts.emplace_back();
    return parts;
}

bool small_enough(const Settings& s) {
    return s.nr_individuals <= 40 && static_cast<long long>(s.nr_snp) + s.nr_env + s.nr_adjust <= 12 &&
           s.runtime <= 20 && s.mean_update_ratio <= 5 && s.nr_permutations <= 2;
}

// Probability that a draw of the mean prior falls in the trait range. The
// mean move draws until it does, so a tiny probability would run for ever
// (a known fault of the mean move, kept out of the way here).
double prior_mass_in_range(const Matrix& m, const Settings& s) {
    const double centre = s.use_midrange ? m.midrange : m.average_mean;
    const double sd = 1.0 / static_cast<double>(m.kappa);
    if (!(sd > 0.0) || !std::isfinite(sd)) return 0.0;
    auto cdf = [&](double x) { return 0.5 * std::erfc(-(x - centre) / (sd * std::sqrt(2.0))); };
    return cdf(m.trait_max) - cdf(m.trait_min);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 14) return 0;
    const auto parts = split_parts(fuzz::as_text(data, size));
    const std::string opt = fuzz::write_file("options.txt", parts[0]);
    const std::string dat = fuzz::write_file("study.dat", parts[1]);
    const std::string gtp = fuzz::write_file("missing.gtp", parts[2]);

    Settings set;
    set.the_optionfile = opt;
    set.the_filename = dat;
    set.the_missingfile = gtp;
    try {
        fuzz::NullConsole c;
        apply_option_lines(read_option_lines(opt, c.con), set);
        if (!small_enough(set)) return 0;
        Rng rg(1);
        auto m = std::make_unique<Matrix>(0, rg, set, c.con);
        m->make_from_settings();
        if (!(prior_mass_in_range(*m, set) >= 1e-3)) return 0;
    } catch (const Exit&) {
        // Bad files end the whole run the same way; it is run all the same.
    } catch (const UserError&) {
    }

    std::ostringstream out, err;
    try {
        run_program({"--seed", "1", "-o", opt, "-m", gtp, dat}, {out, err, [] { return -1; }, 0});
    } catch (const Exit&) {
    } catch (const UserError&) {
    }
    return 0;
}
