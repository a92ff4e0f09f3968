// The README shows what its example prints: every line of the excerpts under
// "Reading the output" is a line of the bundled example's run.
//
// The rule for an excerpt line: what comes before its first run of three or
// more blanks is the output (a comment may follow the blanks); trailing
// blanks do not count; a line that is only "…" stands for lines left out.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

namespace tovik::testing {
namespace {

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The excerpt lines of the section "## Reading the output", output part only.
std::vector<std::string> excerpt_lines(const std::string& readme) {
    const auto begin = readme.find("\n## Reading the output\n");
    if (begin == std::string::npos) return {};
    const auto end = readme.find("\n## ", begin + 1);
    std::istringstream in(readme.substr(begin, end - begin));
    std::vector<std::string> lines;
    bool in_block = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            in_block = !in_block;
            continue;
        }
        if (!in_block || line == "…") continue;
        lines.push_back(rtrim(line.substr(0, line.find("   "))));
    }
    return lines;
}

// The arguments of the example run the README gives first:
// "(cd examples && ../build/tovik ARGS)".
std::vector<std::string> example_arguments(const std::string& readme) {
    const std::string lead = "(cd examples && ../build/tovik ";
    const auto p = readme.find(lead);
    if (p == std::string::npos) return {};
    std::istringstream in(readme.substr(p + lead.size(), readme.find(')', p) - p - lead.size()));
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    return args;
}

TEST(Readme, OutputExcerptsAreLinesOfTheExampleRun) {
    const std::string readme = read_file(std::string(TOVIK_SOURCE_DIR) + "/README.md");
    const std::vector<std::string> args = example_arguments(readme);
    ASSERT_FALSE(args.empty()) << "no example command in the README";
    const std::vector<std::string> excerpt = excerpt_lines(readme);
    ASSERT_GE(excerpt.size(), 10u) << "no output excerpts in the README";

    const RunResult r = run_binary(args, std::string(TOVIK_SOURCE_DIR) + "/examples", "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> printed;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) printed.insert(rtrim(line));
    for (const std::string& line : excerpt) EXPECT_TRUE(printed.count(line)) << "not printed by the example: " << line;
}

}  // namespace
}  // namespace tovik::testing
