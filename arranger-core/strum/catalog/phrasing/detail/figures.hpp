#pragma once
// Phrasing figures of the figure-family playing modes: each bar draws a figure from a small family
// of its style, fixed-figure styles carry boundary figures, fill bars end on an alternate figure,
// and admission asks whether a played entry matches the figure role of its chord.

#include <cstdint>
#include <optional>
#include <span>

#include "arranger-core/strum/catalog/roles/authored/role_items.hpp"

namespace tarvel::arranger {

// Which of a group's figures: 1 primary, anything else alternate.
using FigureVariant = std::uint8_t;

// The figure group (0..=15) of a source: a few styles by name, the rest by texture code.
[[nodiscard]] std::uint8_t figure_group(const GuitarSourceRecord& source);

// The figure of the source's group: single-string figures when playing mode bit 0 is set, picked
// figures otherwise.
[[nodiscard]] RoleItems figure_items(const GuitarSourceRecord& source, FigureVariant variant, bool fill);

// The seeded variant draw of a bar hash: 0 plays the role pattern, 1 and 2 a figure.
[[nodiscard]] std::uint8_t figure_variant_draw(const GuitarSourceRecord& source, std::uint64_t bar_hash);

// The boundary figure of a fixed-figure playing mode for this bar, if the style has one.
[[nodiscard]] std::optional<RoleItems> boundary_figure(const GuitarSourceRecord& source, std::uint64_t bar_hash);

// The figure a bar plays: its boundary figure, else the role pattern or a drawn figure.
[[nodiscard]] RoleItems bar_figure(const GuitarSourceRecord& source, std::uint64_t bar_hash);

// The figure the last two pulses of a fill bar play.
[[nodiscard]] RoleItems fill_figure(const GuitarSourceRecord& source, std::uint64_t bar_hash);

// Whether a gesture's strings are an authorised partial entry of the span's figure role.
[[nodiscard]] bool figure_matches(const GuitarSourceRecord& source, const HarmonicSpan& span,
                                  std::span<const std::uint8_t> gesture_strings);

}  // namespace tarvel::arranger
