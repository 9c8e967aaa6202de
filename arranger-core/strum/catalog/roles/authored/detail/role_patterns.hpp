#pragma once
// The authored role patterns of the strum planner: one per built-in style and one per texture code,
// the arpeggio position tables that turn a pattern into single-string picking, the five picked
// patterns, and the choice among them by the source's playing mode.

#include <cstdint>

#include "arranger-core/strum/catalog/roles/authored/role_items.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {

// The authored pattern of a built-in style.
[[nodiscard]] const RoleItems& style_role_pattern(BuiltinStyle style);

// The pattern of a texture code (for styles without a catalogue recipe); codes run 0..=26.
[[nodiscard]] const RoleItems& texture_pattern(std::uint8_t texture);

// The style's own pattern: by catalogue recipe, else by the source's texture code.
[[nodiscard]] const RoleItems& source_style_pattern(const GuitarSourceRecord& source);

// The pattern the source plays, by its playing mode: as authored (mode 8 and strummed classes,
// with folk's third beat on the bass string), arpeggiated (single-string classes) or picked
// (mode 1).
[[nodiscard]] RoleItems role_pattern(const GuitarSourceRecord& source);

}  // namespace tarvel::arranger
