/*
 * Deletes the recorded paths; one that cannot be removed is still counted and forgotten.
 */
#include "results/temp_files.hpp"

#include <cstdio>

namespace tovik {

int TempFiles::remove_all() noexcept {
    int n = 0;
    for (const std::string& p : paths_) {
        std::remove(p.c_str());
        ++n;
    }
    paths_.clear();
    return n;
}

}  // namespace tovik
