#pragma once
// The level shared between the interface and the audio side: the target gain the UI sets, the peak
// meter the audio side writes, the host tempo and the playing flag. Plain atomics: neither side
// ever waits for the other.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

#include "base-core/musical_time.hpp"
#include "base-core/unit_range.hpp"

namespace tarvel::player {

class OutputLevel {
public:
    float target_gain() const { return target_gain_.load(std::memory_order_relaxed); }
    // A non-finite value is ignored; others are clamped to 0..1.
    void set_target_gain(float gain) {
        if (!std::isfinite(gain)) return;
        target_gain_.store(static_cast<float>(base::clamp_unit(gain)), std::memory_order_relaxed);
    }

    float peak() const { return peak_.load(std::memory_order_relaxed); }
    void set_peak(float peak) { peak_.store(peak, std::memory_order_relaxed); }
    float second_meter() const { return second_meter_.load(std::memory_order_relaxed); }
    void set_second_meter(float value) { second_meter_.store(value, std::memory_order_relaxed); }

    float host_tempo() const { return host_tempo_.load(std::memory_order_relaxed); }
    // The tempo when valid and a usable host tempo, else 0 (no usable host tempo).
    void set_host_tempo(bool valid, float tempo) {
        const bool usable = valid && base::usable_host_tempo(tempo);
        host_tempo_.store(usable ? tempo : 0.0f, std::memory_order_relaxed);
    }

    bool playing() const { return playing_.load(std::memory_order_relaxed) != 0; }
    void set_playing(bool playing) { playing_.store(playing ? 1 : 0, std::memory_order_relaxed); }

private:
    std::atomic<float> target_gain_{0.85f};
    std::atomic<float> peak_{0.0f};
    std::atomic<float> second_meter_{0.0f};
    std::atomic<float> host_tempo_{0.0f};
    std::atomic<std::uint8_t> playing_{0};
};

inline std::shared_ptr<OutputLevel> new_output_level() { return std::make_shared<OutputLevel>(); }

// Moves the running gain toward the target by at most full scale in 5 ms per frame, applies it to
// both buffers, and lets the peak meter fall by 1/e in 0.18 s unless the block is louder.
void apply_output_gain(OutputLevel& level, float* left, std::size_t left_frames, float* right, std::size_t right_frames,
                       float& current_gain, std::uint32_t sample_rate);

}  // namespace tarvel::player
