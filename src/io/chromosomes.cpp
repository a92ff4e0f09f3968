/*
 * Maps chromosome names to codes and reads comma-separated lists of them into a ChromosomeSet.
 * Parsing and lookup both go through chromosome_code, so chrX in a list matches 23 or x in the
 * data. Names without a code go into the set as text, and contains looks them up letter for
 * letter, prefix included.
 */
#include "io/chromosomes.hpp"

#include <cctype>

namespace tovik::io {

namespace {
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

int chromosome_code(std::string_view name) {
    // A bare "chr" is too short to be stripped and so ends as a name without a code.
    if (name.size() > 3 && same_letters(name.substr(0, 3), "chr")) name.remove_prefix(3);
    if (name.empty()) return -1;
    if (name.size() <= 2 && std::isdigit(static_cast<unsigned char>(name[0])) &&
        (name.size() == 1 || std::isdigit(static_cast<unsigned char>(name[1])))) {
        // 01 and 1 both give 1; 27 to 99 give -1 and are then matched as written, like contigs.
        const int v = name.size() == 1 ? name[0] - '0' : 10 * (name[0] - '0') + (name[1] - '0');
        return v <= 26 ? v : -1;
    }
    if (same_letters(name, "X")) return 23;
    if (same_letters(name, "Y")) return 24;
    if (same_letters(name, "XY")) return 25;
    if (same_letters(name, "M") || same_letters(name, "MT")) return 26;
    return -1;
}

bool ChromosomeSet::contains(std::string_view chromosome) const {
    const int code = chromosome_code(chromosome);
    if (code >= 0) return codes.test(static_cast<std::size_t>(code));
    return names.count(std::string(chromosome)) != 0;
}

std::string parse_chromosome_list(std::string_view text, ChromosomeSet& out) {
    // The set starts afresh; after a fault it holds the items read before the faulty one.
    out = ChromosomeSet{};
    if (text.empty()) return "the list is empty";
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = std::min(text.find(',', pos), text.size());
        const std::string_view item = text.substr(pos, end - pos);
        if (item.empty()) return "an empty item (two commas in a row, or one at an end)";
        const std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) {
            const int code = chromosome_code(item);
            if (code >= 0) out.codes.set(static_cast<std::size_t>(code));
            else out.names.emplace(item);
        } else {
            const std::string_view a = item.substr(0, dash), b = item.substr(dash + 1);
            const int from = chromosome_code(a), to = chromosome_code(b);
            if (a.empty() || b.empty() || from < 0 || to < 0)
                return "the range '" + std::string(item) +
                       "' is not two chromosome codes (1-22, X, Y, XY, MT) joined by -";
            if (from > to) return "the range '" + std::string(item) + "' runs backwards";
            // The ends are plain codes here, so 22-Y sets 22, 23 and 24.
            for (int c = from; c <= to; ++c) out.codes.set(static_cast<std::size_t>(c));
        }
        if (end == text.size()) break;
        // After a trailing comma pos equals the text size, so the next item is empty and is
        // reported.
        pos = end + 1;
    }
    return "";
}

}  // namespace tovik::io
