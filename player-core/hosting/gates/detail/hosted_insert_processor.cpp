/*
 * Runs a hosted plug-in over one audio block and crossfades its output with the signal already in
 * the buffers. Each block reads the bypass flag, collects gated notes for an instrument, fills
 * private buffers, runs the plug-in on them and only then mixes into the caller's buffers. The wet
 * level and the note gate carry over from block to block, so blocks must be processed in playing
 * order. Failures are returned and also raised in the shared error flag, which nothing here
 * clears.
 */
#include "player-core/hosting/gates/hosted_insert_processor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "base-core/musical_time.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace tarvel::player {
namespace {

constexpr double fade_seconds = 0.005;

// Rounds to the nearest sample without leaving the integer range, where llround has no defined
// result. The maximum becomes 2^63 as a double, one above the largest integer, so the test must be
// >= to catch that value too; NaN gives 0.
std::int64_t saturating_samples(double samples) {
    if (std::isnan(samples)) return 0;
    constexpr auto max = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    constexpr auto min = static_cast<double>(std::numeric_limits<std::int64_t>::min());
    if (samples >= max) return std::numeric_limits<std::int64_t>::max();
    if (samples <= min) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::llround(samples));
}

}  // namespace

// Values not marked as present are replaced rather than read: the tempo falls back to 120 and the
// position to 0. The time signature is fixed at 4/4.
vst3host::FixedClock insert_block_clock(const InsertContext& context, std::uint32_t sample_rate) {
    const double tempo = context.tempo_present != 0 ? context.tempo : 120.0;
    const double quarters = context.valid != 0 ? context.position : 0.0;
    return vst3host::FixedClock{
        .sample_rate = static_cast<double>(sample_rate),
        .tempo = tempo,
        .project_samples = saturating_samples(base::frames_at_beat(quarters, sample_rate, tempo)),
        .project_quarter_notes = quarters,
        .numerator = 4,
        .denominator = 4,
        .playing = context.playing,
    };
}

// Members initialise in declaration order, not list order: wet_ must be declared before flags_,
// which moves the argument away, and insert_ before instrument_mode_. Starting at 0 or 1 according
// to bypass avoids a fade on the first block.
HostedInsertProcessor::HostedInsertProcessor(vst3host::HostedInsert insert, InsertFlags flags,
                                             std::uint32_t sample_rate, InstanceAccess access)
    : insert_(std::move(insert)),
      sample_rate_(sample_rate),
      wet_(flags.bypass->load(std::memory_order_relaxed) ? 0.0f : 1.0f),
      flags_(std::move(flags)),
      instrument_mode_(vst3host::is_instrument_class(insert_.descriptor)),
      access_(access) {}

std::uint32_t HostedInsertProcessor::insert_latency() { return vst3host::latency_samples(insert_).value_or(0); }

// True means the private buffers hold plug-in output, false that the block was skipped and they
// must not be mixed, and an error that processing failed.
std::expected<bool, InsertBlockError> HostedInsertProcessor::run_plugin(std::span<const vst3host::InsertNote> notes,
                                                                        const vst3host::FixedClock& clock,
                                                                        std::size_t frames) {
    const vst3host::HostBlockContext block{notes, {}, clock};
    const std::span<float> left(plugin_left_.data(), frames);
    const std::span<float> right(plugin_right_.data(), frames);
    bool non_finite = false;
    if (access_ == InstanceAccess::try_lock) {
        auto result = vst3host::process_insert_with_scratch(insert_, left, right, mix_left_, mix_right_, block);
        if (!result) return std::unexpected(InsertBlockError::processing_failed);
        if (result->outcome != vst3host::InsertOutcome::Processed) return false;
        non_finite = result->non_finite_replaced;
    } else {
        // The waiting form reports a skip as success: look first, so a skipped block stays dry.
        if (insert_.bypass->load(std::memory_order_relaxed) || !(insert_.wet_mix->load(std::memory_order_relaxed) > 0))
            return false;
        auto result = vst3host::process_insert(insert_, left, right, block);
        if (!result) return std::unexpected(InsertBlockError::processing_failed);
        non_finite = result->non_finite_replaced;
    }
    // The plug-in's non-finite samples reach us already silenced; the flag is all that is left to do.
    if (non_finite) flags_.error->store(true, std::memory_order_relaxed);
    return true;
}

std::expected<void, InsertBlockError> HostedInsertProcessor::process_insert_block(const InsertContext& context,
                                                                                  float* left, std::size_t left_frames,
                                                                                  float* right,
                                                                                  std::size_t right_frames) {
    const std::size_t n = std::min(left_frames, right_frames);
    // The upper bound is the same block size that a recreated instance is prepared for.
    if (n == 0 || n > insert_block_frames) return std::unexpected(InsertBlockError::unexpected_block_length);
    const bool bypassed = flags_.bypass->load(std::memory_order_relaxed);
    std::span<const vst3host::InsertNote> notes;
    if (instrument_mode_) {
        // The gate is consulted even under bypass, and before any early return. Events it still
        // gives then keep the plug-in running although the fade has reached zero.
        notes = gate_events(gate_, context, n, !bypassed);
        if (bypassed && wet_ <= 0.0f && notes.empty()) return {};
    } else if (bypassed && wet_ <= 0.0f) {
        return {};
    }
    // An instrument starts from silence and an effect from a copy of the input. Either way the
    // caller's buffers keep the dry signal that the mix below needs.
    if (instrument_mode_) {
        std::fill_n(plugin_left_.begin(), n, 0.0f);
        std::fill_n(plugin_right_.begin(), n, 0.0f);
    } else {
        std::copy_n(left, n, plugin_left_.begin());
        std::copy_n(right, n, plugin_right_.begin());
    }
    auto processed = run_plugin(notes, insert_block_clock(context, sample_rate_), n);
    if (!processed) {
        flags_.error->store(true, std::memory_order_relaxed);
        return std::unexpected(processed.error());
    }
    // A skipped block leaves the audio, the wet level and the gate as they were.
    if (!*processed) return {};
    // Reached only once the plug-in has really run, so events of a failed or skipped block are not
    // committed.
    commit_gate(gate_);

    // At 48000 Hz the fade spans 48000 * 0.005 = 240 samples, so each sample moves the wet level
    // by 1/240. A shorter block leaves the rest to the next one.
    const auto step = static_cast<float>(1.0 / (sample_rate_ * fade_seconds));
    for (std::size_t i = 0; i < n; ++i) {
        wet_ = bypassed ? std::max(wet_ - step, 0.0f) : std::min(wet_ + step, 1.0f);
        const float wet_left = plugin_left_[i];
        const float wet_right = plugin_right_[i];
        // One bad channel keeps both dry for this sample, while the fade still advances.
        if (!std::isfinite(wet_left) || !std::isfinite(wet_right)) {
            flags_.error->store(true, std::memory_order_relaxed);
            continue;
        }
        // Linear crossfade: dry 0.2 and wet 0.6 at level 0.5 give 0.4. At level 1 the plug-in's
        // output replaces the buffer, for instruments as well.
        left[i] += (wet_left - left[i]) * wet_;
        right[i] += (wet_right - right[i]) * wet_;
    }
    return {};
}

std::expected<std::unique_ptr<InsertProcessor>, std::string> create_insert_processor(vst3host::InstanceRecipe recipe,
                                                                                     std::uint32_t sample_rate) {
    // Builds a separate instance from the recipe, with default flags and the waiting form of
    // access. Failure is passed on as display text.
    auto instance = vst3host::recreate_instance(std::move(recipe), sample_rate, insert_block_frames);
    if (!instance) return std::unexpected(instance.error().display());
    return std::make_unique<HostedInsertProcessor>(vst3host::share_instance(std::move(*instance)), InsertFlags{},
                                                   sample_rate, InstanceAccess::wait);
}

}  // namespace tarvel::player
