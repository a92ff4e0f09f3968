// The run header of one data file, line by line as the settings' rows say
// (their `header_place` and texts), with the seed at kHeaderSeedPlace.
#include "model/matrix.hpp"

namespace tovik {

namespace {
const SettingRow* row_at_place(int place) {
    for (const SettingRow& r : kSettingRows)
        if (r.header_place == place) return &r;
    return nullptr;
}
}  // namespace

void Matrix::print_var() const {
    // The sizes and the higher-mean flag are the record's own, the ones it
    // was made with.
    Settings shown = set;
    shown.nr_individuals = nr_individuals;
    shown.nr_snp = nr_snp;
    shown.nr_env = nr_env;
    shown.nr_adjust = nr_adjust;
    shown.max_riskset = max_riskset;
    shown.higher_mean = higher_mean;
    std::ostream& o = con.out;
    for (int place = 1;; ++place) {
        if (place == kHeaderSeedPlace) {
            o << "# seed used " << shown.theseed << '\n';
            continue;
        }
        const SettingRow* r = row_at_place(place);
        if (!r) break;
        if (r->header_off) {
            const bool on = r->flag ? shown.*r->flag : r->whole ? shown.*r->whole != 0 : shown.*r->real != 0.0f;
            o << (on ? r->header : r->header_off) << '\n';
        } else if (r->whole) {
            o << r->header << shown.*r->whole << '\n';
        } else {
            o << r->header << shown.*r->real << '\n';
        }
    }
}

}  // namespace tovik
