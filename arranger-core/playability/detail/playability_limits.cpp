#include "arranger-core/playability/playability_limits.hpp"

#include <cmath>
#include <string>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view ceiling_message =
    "playability tempo ceiling must cover the song tempo and be at most 320 BPM";

}  // namespace

std::expected<void, GenerationError> check_playability_tempo_ceiling(const sequencer::Song& song, float tempo_ceiling) {
    // Written as the accepting comparisons so that NaN, which fails every comparison, is refused.
    const bool covers =
        std::isfinite(tempo_ceiling) && tempo_ceiling <= max_playability_tempo_ceiling && tempo_ceiling >= song.tempo;
    if (!covers) return std::unexpected(message_error(ceiling_message));
    return {};
}

}  // namespace tarvel::arranger
