#pragma once
// The insert stage over a hosted plug-in: each block's notes go through the note gate, the plug-in
// processes its own copy of the block (silence for an instrument), and a 5 ms cross-fade that
// follows the bypass switch mixes it into the part's sound. The real-time form only tries the
// instance's lock and lets a busy block pass dry; the offline form (the WAV export) waits.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "player-core/hosting/gates/note_gate.hpp"
#include "player-core/stream/insert/insert_processor.hpp"
#include "vst3-host-core/runtime/clock.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::player {

// The block every instance is prepared for, and the longest a processor takes.
inline constexpr std::size_t insert_block_frames = 512;

// The flags a slot shares with every processor it makes. Bypass is set by the application; error
// is raised here and read and cleared by the application's status poll.
struct InsertFlags {
    std::shared_ptr<std::atomic<bool>> bypass = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> error = std::make_shared<std::atomic<bool>>(false);
};

// How a processor reaches the instance: the audio thread only tries its lock, offline work waits.
enum class InstanceAccess : std::uint8_t { try_lock, wait };

// The one processor the render path runs for a hosted plug-in; made on the window thread (or the
// export's worker) and freed there.
class HostedInsertProcessor final : public InsertProcessor {
public:
    HostedInsertProcessor(vst3host::HostedInsert insert, InsertFlags flags, std::uint32_t sample_rate,
                          InstanceAccess access);

    std::uint32_t insert_latency() override;
    std::expected<void, InsertBlockError> process_insert_block(const InsertContext& context, float* left,
                                                               std::size_t left_frames, float* right,
                                                               std::size_t right_frames) override;

private:
    // Whether the plug-in processed the block (false: skipped, the block stays as rendered).
    std::expected<bool, InsertBlockError> run_plugin(std::span<const vst3host::InsertNote> notes,
                                                     const vst3host::FixedClock& clock, std::size_t frames);

    vst3host::HostedInsert insert_;
    NoteGate gate_;
    std::uint32_t sample_rate_;
    std::array<float, insert_block_frames> plugin_left_{};
    std::array<float, insert_block_frames> plugin_right_{};
    // The dry copies the instance's own wet mix needs, kept here so the audio thread allocates nothing.
    std::array<float, insert_block_frames> mix_left_{};
    std::array<float, insert_block_frames> mix_right_{};
    float wet_;
    InsertFlags flags_;
    bool instrument_mode_;
    InstanceAccess access_;
};

// The transport a block reports to the plug-in: 120 BPM and position 0 when the context has none.
vst3host::FixedClock insert_block_clock(const InsertContext& context, std::uint32_t sample_rate);

// The WAV export's processor: the instance made again for `sample_rate` and 512 frames, with fresh
// flags, waiting for the instance. The text is the hosting error's display text.
std::expected<std::unique_ptr<InsertProcessor>, std::string> create_insert_processor(vst3host::InstanceRecipe recipe,
                                                                                     std::uint32_t sample_rate);

}  // namespace tarvel::player
