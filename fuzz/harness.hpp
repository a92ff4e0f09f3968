// Shared pieces of the libFuzzer harnesses: a private directory for the
// files a harness writes, and a console that captures output and reads end
// of input at every pause.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "model/settings.hpp"
#include "util/console.hpp"

namespace tovik::fuzz {

// The harness's own directory, made on first use and removed at exit.
const std::string& private_dir();

// Writes `content` to private_dir()/name and returns the full path.
std::string write_file(const std::string& name, std::string_view content);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Settings of a study of 4 individuals, 2 SNPs and 1 factor.
inline Settings tiny_study() {
    Settings s;
    s.the_optionfile = "options.txt";
    s.nr_individuals = 4;
    s.nr_snp = 2;
    s.nr_env = 1;
    s.max_riskset = 4;
    s.min_riskset = 1;
    s.the_max_active = 2;
    s.active_prior_p = 0.5f;
    s.riskset_prior_p = 0.5f;
    s.the_max_varians = 10.0f;
    s.kappa_multi = 1.0f;
    return s;
}

struct NullConsole {
    std::ostringstream out;
    Console con{out, [] { return -1; }};
};

}  // namespace tovik::fuzz
