#pragma once
// Publishing a prepared performance to the audio side: a new instrument rack (when the patch
// changed) strictly before the score hand-off that needs it, and reclaiming what the audio thread
// parked, since it never frees anything itself.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/stream/render/render_engine.hpp"

namespace tarvel::player {

// A rack built for a patch; the port records the patch once the rack is published.
struct RackUpdate {
    std::unique_ptr<InstrumentRack> rack;
    SoundPatch patch;
};

// The patch the instruments must play: the sound's, or the direct patch when it is bypassed.
[[nodiscard]] SoundPatch target_patch(const Sound& sound);

// True when the port already plays the target patch (an unset patch never matches).
[[nodiscard]] bool port_plays_patch(const AudioPort& port, const SoundPatch& target);

// The rack first, then the score hand-off. Errors: "Incorrect part for this instrument", "Audio port
// closed" (a failure at the score mailbox leaves a published rack in place).
[[nodiscard]] std::expected<void, std::string> publish_prepared_performance(
    const AudioPort& port, std::shared_ptr<const PreparedScore> score, std::uint64_t generation,
    const std::array<Channel, kit_channel_count>& kit, std::optional<RackUpdate> rack);

}  // namespace tarvel::player
