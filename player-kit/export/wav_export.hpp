#pragma once
// The WAV export of a take: the same built-in instrument, cursor and output gain that play it live,
// rendered offline at the export rate (and through an offline copy of a hosted insert when there
// is one), written as a stereo float WAV of exactly the take's frames.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/stream/insert/insert_processor.hpp"
#include "player-core/stream/kit/part_instrument.hpp"
#include "player-kit/export/float_wav.hpp"

namespace tarvel::player_kit {

// Given the export's rate: no insert (null), an insert prepared for offline rendering, or a text.
using InsertFactory =
    std::function<std::expected<std::unique_ptr<player::InsertProcessor>, std::string>(std::uint32_t rate)>;

// Frames of a take at a rate: round(rate × length × 60 / (ticks per beat × tempo)), saturating.
std::uint64_t take_frames(const player::PreparedScore& score, std::uint32_t sample_rate);

// Renders and writes the take; returns its frame count. A hosted insert's latency (at most 131,072
// frames) is rendered past the end and dropped from the start, so the file stays aligned.
std::expected<std::uint64_t, std::string> export_take_wav(WavOutput& output, const player::PreparedScore& score,
                                                          std::uint32_t sample_rate, float gain,
                                                          const player::Settings& take,
                                                          const player::InstrumentSources& sources,
                                                          const InsertFactory& insert_factory);

}  // namespace tarvel::player_kit
