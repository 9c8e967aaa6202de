#pragma once
// The check a take's program request passes before a keys, bass or guitar instrument is built: a
// supported rate and, for a program chosen by name, a printable name of bounded length. It loads
// nothing; an accepted request leaves the instrument on its built-in sound.

#include <cstdint>
#include <expected>
#include <string>

#include "player-core/document/document.hpp"

namespace tarvel::player {

// `companion_kind` is the part's companion instrument kind (keys 2, bass 1, guitar 0); every kind
// is checked alike. The one error is "Invalid program".
std::expected<void, std::string> request_local_program(std::uint8_t companion_kind, const SoundPatch& patch,
                                                       std::uint32_t sample_rate);

}  // namespace tarvel::player
