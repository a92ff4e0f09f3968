/*
 * Decides how the trait is to be read and words the line that reports it. trait_layers lists the
 * places that may ask for a kind, chosen_layer takes the first that does, and forced_coding turns
 * its kind into the reader's number; after reading, trait_note sets the result beside the layer
 * that asked.
 */
#include "app/trait_choice.hpp"

#include <sstream>

namespace tovik {

std::vector<TraitLayer> trait_layers(const CommandLine& cl, const OptionLines& lines) {
    const bool binary_line = lines.value[19] != 0.0f;
    // Every layer is built even when it says nothing: without --trait its source is a bare
    // "--trait ", which chosen_layer passes over because the kind is empty.
    return {
        {"--trait " + (cl.trait ? option_word("--trait", static_cast<int>(*cl.trait)) : ""), cl.trait, "--trait"},
        {"--binary", cl.binary ? std::optional(TraitKind::Binary) : std::nullopt, "--binary"},
        {line_origin(lines, 20) + (lines.origin[19] == LineOrigin::File ? " (binary_trait)" : ""),
         binary_line ? std::optional(TraitKind::Binary) : std::nullopt, setting_from(lines, 20)},
        {"auto", TraitKind::Auto, "inputs"},
    };
}

TraitLayer chosen_layer(const std::vector<TraitLayer>& layers) {
    for (const TraitLayer& l : layers)
        if (l.kind) return l;
    // The list must not be empty, as back() needs an element.
    return layers.back();
}

int forced_coding(TraitKind kind) {
    switch (kind) {
        case TraitKind::Quantitative: return 0;
        case TraitKind::Binary: return 1;
        case TraitKind::Auto: break;
    }
    return -1;
}

std::string trait_note(const io::TraitReading& r, const TraitLayer& by) {
    std::ostringstream s;
    s << r.path << ": trait" << (r.column.empty() ? "" : " column " + r.column) << " read as ";
    switch (r.coding) {
        case io::TraitCoding::OneTwo: s << "case/control (1 = control, 2 = case, 0 and -9 missing)"; break;
        case io::TraitCoding::ZeroOne: s << "0/1 (0 = control, 1 = case, -9 missing)"; break;
        case io::TraitCoding::Quantitative: s << "quantitative (NA, . and -9 missing)"; break;
    }
    // The source is named only for a forced kind; under auto the values decided.
    if (by.kind != TraitKind::Auto) s << " as " << by.source << " says";
    s << ": ";
    if (r.coding == io::TraitCoding::Quantitative)
        s << r.values << " value" << (r.values == 1 ? "" : "s") << " from " << r.low << " to " << r.high;
    else
        s << r.cases << " case" << (r.cases == 1 ? "" : "s") << ", " << r.controls << " control"
          << (r.controls == 1 ? "" : "s");
    // A quantitative trait may end "3 values from 1 to 5, 1 missing".
    if (r.missing > 0) s << ", " << r.missing << " missing";
    if (r.coding != io::TraitCoding::Quantitative) s << "; use --trait quantitative to read the numbers";
    else if (r.codable) s << "; use --trait binary to read them as case/control";
    return s.str();
}

}  // namespace tovik
