/*
 * Builds the record that names the engine, one function turning borrowed text into owned strings
 * and the other feeding it this product's constants.
 */
#include "tarvel/acceptance/engine_identity.hpp"

#include <array>

namespace tarvel::player_kit {

EngineIdentity new_engine_identity(std::string_view id, std::string_view display_name, std::string_view version,
                                   std::span<const std::string_view> capabilities) {
    return EngineIdentity{
        .id = std::string(id),
        .display_name = std::string(display_name),
        .version = std::string(version),
        .api_id = std::string(engine_api_id),
        .capabilities = std::vector<std::string>(capabilities.begin(), capabilities.end()),
    };
}

EngineIdentity tarvel_engine_identity() {
    static constexpr std::array<std::string_view, 5> capabilities{"chord-chart", "drum-groove", "live-playback",
                                                                  "take-recall", "midi-export"};
    // The id is also the report's product and the start of its schema, so changing it changes both
    // fields.
    return new_engine_identity("tarvel", "Tarvel", "0.1.0", capabilities);
}

}  // namespace tarvel::player_kit
