// The kinds of proposal a sweep makes, under which both engines count their
// proposals and acceptances: one row each, in the order of the counters in
// a chain's state, the trace's acceptance columns and the log's rows.
#pragma once
#include <array>
#include <cstdint>

namespace tovik {

enum class MoveKind : int { snp, factor, activation, swap, birth, death, mean, sd, adjustment, missing, refresh, count };
inline constexpr int kMoveKinds = static_cast<int>(MoveKind::count);

struct MoveKindRow {
    MoveKind kind;
    const char* name;  // in the trace (accept_NAME) and the log (run_J_NAME)
    bool reported;     // false: counted, but in neither table
};

// A new kind is a row here (and an entry in the enum above, in the same
// place). The counters are part of a chain's saved state, so a new kind
// also changes the checkpoint's layout: the assertion below holds the
// count the checkpoint format was made for.
inline constexpr std::array<MoveKindRow, kMoveKinds> kMoveKindRows{{
    {MoveKind::snp, "snp", true},
    {MoveKind::factor, "factor", true},
    {MoveKind::activation, "activation", true},
    {MoveKind::swap, "swap", true},
    {MoveKind::birth, "birth", true},
    {MoveKind::death, "death", true},
    {MoveKind::mean, "mean", true},
    {MoveKind::sd, "sd", true},
    {MoveKind::adjustment, "adjustment", true},
    {MoveKind::missing, "missing", true},
    // The sweep's reassessment of the state as it is.
    {MoveKind::refresh, "refresh", false},
}};

constexpr bool rows_in_order() {
    for (int k = 0; k < kMoveKinds; ++k)
        if (kMoveKindRows[static_cast<std::size_t>(k)].kind != static_cast<MoveKind>(k)) return false;
    return true;
}
static_assert(rows_in_order(), "one row per kind of move, in the enum's order");
static_assert(kMoveKinds == 11,
              "a new kind of move changes the counters a checkpoint holds: raise kCheckpointVersion "
              "(checkpoint/checkpoint_file.cpp), make the committed checkpoints again, and then this count");

using KindCounts = std::array<std::int64_t, kMoveKinds>;

}  // namespace tovik
