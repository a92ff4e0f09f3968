// The README and the manual show what tovik prints: every line of the
// excerpts under "Reading the output" (wherever that section lives: the
// README or a page of docs/) is a line of the bundled example's run, the
// README's first command. Every relative link of those pages names a file,
// and an anchor a heading of that file.
//
// The rule for an excerpt line: what comes before its first run of three or
// more blanks is the output (a comment may follow the blanks); trailing
// blanks do not count; a line that is only "…" stands for lines left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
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

// README.md and every page of docs/, as (path, text).
std::vector<std::pair<std::filesystem::path, std::string>> pages() {
    namespace fs = std::filesystem;
    const fs::path root(TOVIK_SOURCE_DIR);
    std::vector<std::pair<fs::path, std::string>> all{{root / "README.md", read_file(root / "README.md")}};
    std::vector<fs::path> docs;
    for (const auto& e : fs::directory_iterator(root / "docs"))
        if (e.path().extension() == ".md") docs.push_back(e.path());
    std::sort(docs.begin(), docs.end());
    for (const auto& d : docs) all.emplace_back(d, read_file(d));
    return all;
}

// The anchor a Markdown heading gets: lower case, blanks to '-', punctuation
// other than '-' and '_' dropped.
std::string anchor(const std::string& heading) {
    std::string a;
    for (const unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) a += static_cast<char>(std::tolower(c));
        else if (c == ' ') a += '-';
    }
    return a;
}

std::set<std::string> anchors(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    bool in_block = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) in_block = !in_block;
        if (in_block || line.empty() || line[0] != '#') continue;
        const auto p = line.find_first_not_of('#');
        if (p != std::string::npos && line[p] == ' ') out.insert(anchor(line.substr(p + 1)));
    }
    return out;
}

TEST(Readme, OutputExcerptsAreLinesOfTheExampleRun) {
    const std::string readme = read_file(std::string(TOVIK_SOURCE_DIR) + "/README.md");
    const std::vector<std::string> args = example_arguments(readme);
    ASSERT_FALSE(args.empty()) << "no example command in the README";
    std::vector<std::string> excerpt;
    for (const auto& [path, text] : pages()) {
        const std::vector<std::string> lines = excerpt_lines(text);
        excerpt.insert(excerpt.end(), lines.begin(), lines.end());
    }
    ASSERT_GE(excerpt.size(), 10u) << "no output excerpts in the README or docs/";

    const RunResult r = run_binary(args, std::string(TOVIK_SOURCE_DIR) + "/examples", "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> printed;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) printed.insert(rtrim(line));
    for (const std::string& line : excerpt) EXPECT_TRUE(printed.count(line)) << "not printed by the example: " << line;
}

TEST(Readme, EveryRelativeLinkNamesAFileAndHeading) {
    namespace fs = std::filesystem;
    const std::regex link(R"(\]\(([^)\s]+)\))");
    int links = 0;
    for (const auto& [path, text] : pages()) {
        for (auto m = std::sregex_iterator(text.begin(), text.end(), link); m != std::sregex_iterator(); ++m) {
            const std::string target = (*m)[1];
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
            ++links;
            const auto hash = target.find('#');
            const fs::path file = hash == 0 ? path : path.parent_path() / target.substr(0, hash);
            EXPECT_TRUE(fs::exists(file)) << path.filename() << ": no file " << target;
            if (hash == std::string::npos || !fs::exists(file)) continue;
            EXPECT_TRUE(anchors(read_file(file)).count(target.substr(hash + 1)))
                << path.filename() << ": no heading for " << target;
        }
    }
    EXPECT_GE(links, 20) << "the README links to its manual";
}

}  // namespace
}  // namespace tovik::testing
