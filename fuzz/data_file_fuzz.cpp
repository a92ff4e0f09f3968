// The data-file reader, the ranges and the priors of a small record on any
// file: four individuals, two SNPs, one factor, one covariate.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "harness.hpp"
#include "model/matrix.hpp"

using namespace tovik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    fuzz::NullConsole c;
    Settings s = fuzz::tiny_study();
    s.the_filename = fuzz::write_file("study.dat", fuzz::as_text(data, size));
    s.nr_adjust = 1;
    s.print = 1;
    // The last byte picks the trait-range rule, so all three are read.
    const std::uint8_t rule = size > 0 ? data[size - 1] % 3 : 0;
    if (rule == 1) s.range_coverage = 0.5f;
    if (rule == 2) {
        s.range_low = -1.0f;
        s.range_high = 4.0f;
    }
    Rng rg(1);
    try {
        auto m = std::make_unique<Matrix>(0, rg, s, c.con);
        m->make_from_settings();
        m->delete_matrix();
    } catch (const Exit&) {
    } catch (const UserError&) {
    }
    return 0;
}
