#pragma once
// The seeded choices shared by the phrase motifs, the fills and the catalog composition: which
// sixteenth of a bar a motif stroke takes, which chord tone a re-picked note takes, where a straight
// tick lands under the style's groove feel, and which seeds a section keeps when its seeds are locked.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The two sampled seeds of one section voice.
struct MotifSeedPair {
    std::uint64_t seed = 0;
    std::uint64_t second = 0;

    bool operator==(const MotifSeedPair&) const = default;
};

// Which of the two seeds a section keeps from its previous voice; nonzero = locked.
struct MotifSeedLocks {
    std::uint8_t seed = 0;
    std::uint8_t second = 0;

    bool operator==(const MotifSeedLocks&) const = default;
};

// `LockedIncompatible` holding an owned copy of `text`.
[[nodiscard]] GenerationError motif_message_error(std::string_view text);

// The seeds a section plays with: a locked seed comes from the previous voice, which must then be
// present; unlocked ones keep their fresh values.
[[nodiscard]] std::expected<MotifSeedPair, GenerationError> resolve_motif_seed(
    MotifSeedPair fresh, MotifSeedLocks locks, const std::optional<MotifSeedPair>& previous);

// A sixteenth position 0..=15 of a motif stroke in a bar of four-bar group `group`. The first
// stroke lands early in the bar, later ones in its second half; an answer may move two later.
[[nodiscard]] std::uint8_t select_motif_step(std::uint64_t seed, std::uint64_t group, std::uint32_t index, bool answer);

// The MIDI pitch in [lowest, highest] nearest `reference` (the lower on a tie) whose class is the
// chord's tone number k (cyclic); none for an unparsable or toneless symbol or an empty range.
[[nodiscard]] std::optional<std::uint8_t> chord_tone_near(std::string_view symbol, std::uint8_t reference,
                                                          std::uint64_t k, std::uint8_t lowest = 28,
                                                          std::uint8_t highest = 55);

// `tick` swung by the style's groove feel at the song's resolution and initial meter; the tick
// itself without a feel or when the mapping fails.
[[nodiscard]] std::uint64_t swing_song_tick(const sequencer::Song& song, const EngineSettings& engine,
                                            std::uint64_t tick);

}  // namespace tarvel::arranger
