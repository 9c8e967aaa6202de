#pragma once
// A part profile of another part than the drums, for tests of the rules that only such a part
// reaches: factory and user patches, a kit mix that must stay neutral, envelopes with an insert.

#include "player-core/document/document.hpp"

namespace tarvel::test_support {

inline constexpr player::PartProfile keys_test_profile{
    .scenes = player::drum_part_profile.scenes,
    .default_chart = player::drum_part_profile.default_chart,
    .default_bpm = player::drum_part_profile.default_bpm,
    .part = player::PartRole::Keys,
};

}  // namespace tarvel::test_support
