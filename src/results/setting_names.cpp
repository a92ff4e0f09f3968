/*
 * Looks up settings by name or line and converts their values to and from text. Options lines are
 * driven by the rows of kSettingRows, whose member pointers say where a value lives; the choice
 * functions work directly on range_basis, the one entry of kChoices, and ignore which entry they
 * are given.
 */
#include "results/setting_names.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::array<ChoiceSetting, 1> kChoices{{
    {"range_basis", "trait|adjusted",
     "priors of the means scaled to the trait, or to the trait less the covariates' fit (quantitative)"},
}};

// Entry 0 is Trait and entry 1 Adjusted; the words must match those listed in kChoices.
constexpr const char* kRangeBasisWords[2] = {"trait", "adjusted"};

std::string chars(int v) { return std::to_string(v); }

std::string chars(float v) {
    char buf[32];
    // Gives the shortest text that reads back to the same float, `0.1` rather than `0.100000`.
    // to_chars adds no terminator, hence the end pointer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

std::span<const SettingRow> setting_names() { return kSettingRows; }

const SettingRow* find_setting(std::string_view name) {
    for (const SettingRow& s : kSettingRows)
        if (name == s.name) return &s;
    return nullptr;
}

const SettingRow& setting_of_line(int line) {
    if (line < 1 || line > kOptionLines) throw std::out_of_range("options line");
    return setting_row(line);
}

std::string setting_value(const Settings& s, int line) {
    const SettingRow& r = setting_of_line(line);
    // The first member pointer set decides the type, and `flag` is used unchecked as the last
    // case. With `plus` 1, a stored 101 is shown as 100.
    if (r.whole) return chars(s.*r.whole - r.plus);
    if (r.real) return chars(s.*r.real);
    return s.*r.flag ? "1" : "0";
}

std::span<const ChoiceSetting> choice_settings() { return kChoices; }

const ChoiceSetting* find_choice(std::string_view name) {
    for (const ChoiceSetting& c : kChoices)
        if (name == c.name) return &c;
    return nullptr;
}

std::string choice_value(const Settings& set, const ChoiceSetting&) {
    return kRangeBasisWords[set.range_basis == RangeBasis::Adjusted ? 1 : 0];
}

// Refers into `set`, so it lasts no longer than `set` and changes with set_choice.
const std::string& choice_from(const Settings& set, const ChoiceSetting&) { return set.range_basis_from; }

bool choice_takes(const ChoiceSetting&, std::string_view word) {
    return word == kRangeBasisWords[0] || word == kRangeBasisWords[1];
}

bool set_choice(Settings& set, const ChoiceSetting& c, std::string_view word, const std::string& from) {
    // Checked before anything is written, so a refused word leaves value and source as they were.
    if (!choice_takes(c, word)) return false;
    set.range_basis = word == kRangeBasisWords[1] ? RangeBasis::Adjusted : RangeBasis::Trait;
    set.range_basis_from = from;
    return true;
}

}  // namespace tovik
