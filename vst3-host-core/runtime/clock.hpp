#pragma once
// The transport each processed chunk reports: a fixed clock advanced by the chunk's offset (what the
// insert path passes), the default stopped clock, or a provider that supplies each chunk's clock.

#include <cstdint>
#include <expected>
#include <variant>

#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

// The transport at the first frame of a block.
struct FixedClock {
    double sample_rate = 0;
    double tempo = 120;
    std::int64_t project_samples = 0;
    double project_quarter_notes = 0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::uint8_t playing = 0;
};

// The transport of one chunk.
struct ProcessClock {
    bool has_bar_position = false;
    double bar_position = 0;
    bool has_cycle = false;
    double cycle_start = 0;
    double cycle_end = 0;
    bool has_continuous_time = false;
    std::int64_t continuous_samples = 0;
    double sample_rate = 0;
    double tempo = 120;
    std::int64_t project_samples = 0;
    double project_quarter_notes = 0;
    std::int32_t numerator = 4;
    std::int32_t denominator = 4;
    std::uint8_t playing = 0;
    std::uint64_t frames = 0;
};

// A caller's own transport, asked chunk by chunk.
class ClockProvider {
public:
    virtual std::expected<ProcessClock, Vst3HostError> chunk_clock(std::uint64_t offset, std::uint64_t frames) = 0;
    virtual std::expected<double, Vst3HostError> position_at(std::uint64_t offset) = 0;

protected:
    ~ClockProvider() = default;
};

struct DefaultClock {};
using ClockSource = std::variant<FixedClock, DefaultClock, ClockProvider*>;

// The clock of the chunk [start, start + frames); `instance_rate` advances fixed clocks.
[[nodiscard]] std::expected<ProcessClock, Vst3HostError> clock_for_chunk(const ClockSource& source,
                                                                         double instance_rate, std::uint64_t start,
                                                                         std::uint64_t frames);

}  // namespace tarvel::vst3host
