/*
 * Refuses a program request whose rate lies outside 16000 to 192000 Hz, ends included, or whose
 * patch fails the name check.
 */
#include "player-core/stream/kit/detail/program_request.hpp"

namespace tarvel::player {

std::expected<void, std::string> request_local_program(std::uint8_t, const SoundPatch& patch,
                                                       std::uint32_t sample_rate) {
    if (sample_rate < 16000 || sample_rate > 192000 || !is_valid_program_name(patch)) {
        return std::unexpected(std::string("Invalid program"));
    }
    return {};
}

}  // namespace tarvel::player
