// The missing-genotype-file reader on any file, then the start of a run and
// a few redraws from the stored probabilities, on a small record with
// missing genotypes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "harness.hpp"
#include "model/matrix.hpp"

using namespace tovik;

namespace {
constexpr const char* kStudy =
    "10.2 0 3 2.37\n"
    "12.5 1 0 3.03\n"
    "11.9 3 1 0.96\n"
    "8.78 0 0 2.70\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    static const std::string study = fuzz::write_file("study.dat", kStudy);
    fuzz::NullConsole c;
    Settings s = fuzz::tiny_study();
    s.the_filename = study;
    s.the_missingfile = fuzz::write_file("missing.gtp", fuzz::as_text(data, size));
    s.start_varians = 1.0f;
    s.use_missing_file = 1.0f;
    s.missing_threshold = 0.9f;
    Rng rg(1);
    try {
        auto m = std::make_unique<Matrix>(0, rg, s, c.con);
        m->make_from_settings();
        m->open_missingfile(s.missing_threshold);
        m->generate_parameters(0);
        for (int k = 0; k < 4; ++k) m->update_missing_fP(0);
        m->delete_matrix();
    } catch (const Exit&) {
    } catch (const UserError&) {
    }
    return 0;
}
