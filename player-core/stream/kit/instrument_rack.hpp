#pragma once
// The two instruments a running engine needs, published to the audio thread as one value: the
// performance instrument that plays the score, and an independent second instance for auditioning
// single notes, with sixteen audition slots and 128-frame mixing scratch.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "player-core/stream/kit/part_instrument.hpp"

namespace tarvel::player {

struct AuditionSlot {
    std::optional<PlayedNote> note;
    std::uint64_t remaining = 0;  // frames it still sounds
};

inline constexpr std::size_t audition_slot_count = 16;
inline constexpr std::size_t audition_chunk_frames = 128;

struct InstrumentRack {
    std::array<AuditionSlot, audition_slot_count> audition_slots{};
    PartInstrument audition;
    std::uint64_t audition_count = 0;
    std::uint64_t audition_frames_left = 0;
    PartInstrument performance;
    std::array<float, audition_chunk_frames> scratch_left{};
    std::array<float, audition_chunk_frames> scratch_right{};
};

// Builds the performance instrument, then the audition instrument by the same rules; either error
// is the rack's, and nothing half-built survives it.
std::expected<std::unique_ptr<InstrumentRack>, std::string> build_instrument_rack(PartRole part,
                                                                                  std::uint32_t sample_rate,
                                                                                  const Sound& sound,
                                                                                  const InstrumentSources& sources);

}  // namespace tarvel::player
