// The options-file reader and its checks on any file.
#include <cstddef>
#include <cstdint>

#include "app/options.hpp"
#include "harness.hpp"

using namespace tovik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs over 65,536 bytes are dropped before a file is written.
    if (size > 1 << 16) return 0;
    const std::string path = fuzz::write_file("options.txt", fuzz::as_text(data, size));
    fuzz::NullConsole c;
    Settings set;
    set.the_optionfile = path;
    // Exit and UserError are accepted outcomes for a bad file; another exception escapes, and
    // libFuzzer reports it as a crash.
    try {
        const OptionLines lines = read_option_lines(path, c.con);
        apply_option_lines(lines, set);
    } catch (const Exit&) {
    } catch (const UserError&) {
    }
    return 0;
}
