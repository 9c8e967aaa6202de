#pragma once
// The finishing passes of a drum part: hi-hat and per-tick clean-up, the catalog styles' fill
// colour, humanising, and thinning what two hands and two feet could not recover from in time.
// Every pass works in place on the caller's list and is deterministic.

#include <cstdint>
#include <expected>
#include <vector>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The humanising salt of a kind: 0x4452554D ("DRUM") XOR the kind's General MIDI note, so every
// drum of the kit draws its own velocity jitter.
[[nodiscard]] std::uint32_t drum_humanizing_salt(DrumKind kind);

// Stable sort by start, then kind: the order a drum part is kept in.
void sort_drum_hits_in_part_order(std::vector<DrumHit>& hits);

// Removes closed hi-hats that an open hi-hat on the same tick replaces, a second hit of one kind on
// a tick and a third hand stroke on a tick; leaves the list in reconcile order (start, then tier,
// fills first, plain before ghost, then kind).
void reconcile_drum_hits(std::vector<DrumHit>& hits);

// Colours the fill strokes of built-in style `style` (percussion styles play them softer on their
// own drums; side-stick styles keep the side stick), then reconciles.
void adapt_catalog_fill_strokes(std::uint8_t style, std::vector<DrumHit>& hits);

// Humanises start, length and velocity of every hit on the song clock with the part humaniser,
// then puts the list in part order. A fill stroke never rings past the end of its section.
void humanize_drum_hits(const sequencer::Song& song, const EngineSettings& engine,
                        const GenerationOptions& drum_options, std::vector<DrumHit>& hits);

// The same on the catalog composition clock of a chart (`chart_grid` over `chart_song`).
void humanize_chart_drum_hits(const sequencer::Song& song, const EngineSettings& engine,
                              const GenerationOptions& drum_options, std::vector<DrumHit>& hits,
                              const MeasureGrid& chart_grid, const sequencer::Song& chart_song);

// How many strokes the recovery thinning removed, per limb family.
struct DrumThinning {
    std::uint64_t dropped_hand = 0;
    std::uint64_t dropped_foot = 0;

    bool operator==(const DrumThinning&) const = default;
};

// Removes the strokes that neither limb of their family has recovered for (recoveries in ms at
// `tempo_ceiling`), keeping the most important strokes first; leaves the list in part order. On
// failure the list is unchanged.
[[nodiscard]] std::expected<DrumThinning, GenerationError> thin_drum_hits_for_recovery(std::uint16_t hand_recovery_ms,
                                                                                       std::uint16_t foot_recovery_ms,
                                                                                       const sequencer::Song& song,
                                                                                       std::vector<DrumHit>& hits,
                                                                                       float tempo_ceiling);

}  // namespace tarvel::arranger
