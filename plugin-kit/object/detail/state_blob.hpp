#pragma once
// The plug-in's one state for all five state methods: a 4-byte little-endian length, then the
// performance document's JSON of at most 32768 bytes. The loops over the host's stream accept
// short reads and writes; a stream that ends early fails.

#include <cstddef>
#include <cstdint>
#include <span>

#include "vst3-abi/host.hpp"

namespace tarvel::vst {

inline constexpr std::uint32_t max_state_payload_bytes = 32768;

// Writes all of `bytes`: every call must report kResultOk and between 1 and the requested count.
[[nodiscard]] bool write_all(vst3::IBStream& stream, std::span<const std::uint8_t> bytes);
// Fills all of `bytes`: kResultOk and kResultFalse both pass when the count is 1..requested.
[[nodiscard]] bool read_all(vst3::IBStream& stream, std::span<std::uint8_t> bytes);

}  // namespace tarvel::vst
