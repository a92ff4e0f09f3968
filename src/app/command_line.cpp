#include "app/command_line.hpp"

#include <cctype>

namespace tovik {

const char* const kUsage =
    "usage: tovik [--seed N] [--help] [--version] [--] [-o OPTIONS] [-m MISSING] DATA...\n"
    "\n"
    "Samples risk-set models of a trait by a reversible-jump Markov chain.\n"
    "\n"
    "  -o OPTIONS   the 28-line options file (first argument only; default options.txt)\n"
    "  -m MISSING   the missing-genotype file (default missinggtprobs.txt)\n"
    "  DATA...      data files, one study each, run in the order given\n"
    "  --seed N     fix the generator's seed (0 .. 4294967295) instead of the clock\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "  --           end of tovik's own options\n";

namespace {
std::uint32_t parse_seed(const std::string& text) {
    if (text.empty() || text.size() > 10) throw UsageError{"--seed needs a number 0 .. 4294967295, not '" + text + "'"};
    unsigned long long v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw UsageError{"--seed needs a number 0 .. 4294967295, not '" + text + "'"};
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 4294967295ULL) throw UsageError{"--seed needs a number 0 .. 4294967295, not '" + text + "'"};
    return static_cast<std::uint32_t>(v);
}
}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    std::size_t i = 0;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--help") cl.help = true;
        else if (a == "--version") cl.version = true;
        else if (a == "--seed") {
            if (i + 1 >= args.size()) throw UsageError{"--seed needs a value"};
            cl.seed = parse_seed(args[++i]);
        } else if (a.rfind("--seed=", 0) == 0) {
            cl.seed = parse_seed(a.substr(7));
        } else {
            throw UsageError{"unknown option '" + a + "' (try --help)"};
        }
    }
    cl.legacy.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return cl;
}

LegacyArguments parse_legacy(const std::vector<std::string>& legacy) {
    LegacyArguments la;
    std::size_t pos = 0;
    if (pos < legacy.size() && legacy[pos] == "-o") {
        if (pos + 1 >= legacy.size()) throw UsageError{"-o needs an options-file name"};
        la.optionfile = legacy[pos + 1];
        pos += 2;
    }
    if (pos < legacy.size() && legacy[pos] == "-m") {
        if (pos + 1 >= legacy.size()) throw UsageError{"-m needs a missing-genotype-file name"};
        la.missingfile = legacy[pos + 1];
        pos += 2;
    }
    la.data_files.assign(legacy.begin() + static_cast<std::ptrdiff_t>(pos), legacy.end());
    return la;
}

}  // namespace tovik
