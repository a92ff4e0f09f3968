// How a study's trait is read (quantitative, binary or by its values), and
// the line that says how it was read.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/options.hpp"
#include "io/trait_coding.hpp"

namespace tovik {

// One place a trait reading can be asked for; `kind` is empty where the
// place says nothing.
struct TraitLayer {
    std::string source;  // as messages name it
    std::optional<TraitKind> kind;
    std::string from;  // as the settings tables name it (binary_trait's "from")
};

// The places, highest first: --trait, then --binary, then the options
// lines' binary_trait (a nonzero value asks for binary; 0, the written
// default, says nothing), then auto (by the values).
std::vector<TraitLayer> trait_layers(const CommandLine& cl, const OptionLines& lines);

// The first layer that says a kind (the last, auto, always does).
TraitLayer chosen_layer(const std::vector<TraitLayer>& layers);

// The kind as io::load_study takes it: -1 detect, 0 quantitative, 1 binary.
int forced_coding(TraitKind kind);

// "FILE: trait read as ...: counts; use --trait ..." without "tovik: ".
std::string trait_note(const io::TraitReading& r, const TraitLayer& by);

}  // namespace tovik
