#pragma once
// Agreeing buses, rate and block size with a plug-in and switching it on. A repeated preparation
// with the same settings makes no plug-in call; anything else stops the instance first, and a
// failure leaves it stopped.

#include <cstdint>
#include <expected>

#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

class Vst3Instance;

inline constexpr std::uint64_t min_block = 64;
inline constexpr std::uint64_t max_block_limit = 8192;

[[nodiscard]] std::expected<void, Vst3HostError> prepare_processing(Vst3Instance& instance, double sample_rate,
                                                                    std::uint64_t max_block);
// Empties the capture's events, points and counters and drops any completed block.
void reset_output_capture(Vst3Instance& instance);
// Processing then activation off, as far as they are on.
void stop_instance(Vst3Instance& instance);

}  // namespace tarvel::vst3host
