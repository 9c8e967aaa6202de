#pragma once
// The MIDI export of a take: one track per part (one per string for guitar) on the part's General
// MIDI channel and program, named after the product, with the take's notes and pedal controls, and
// a conductor track with its tempo.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "midi-core/smf_export.hpp"
#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::player_kit {

// The encoder's request for a take (the encoder validates it).
midi::SmfExport take_midi_request(const player::PreparedScore& score, std::string_view display_name);

// The file's bytes, or the encoder's error text.
std::expected<std::vector<std::uint8_t>, std::string> export_take_midi(const player::PreparedScore& score,
                                                                       std::string_view display_name);

}  // namespace tarvel::player_kit
