#pragma once
// The pieces of the acceptance run that need no session: rendering the preview from a render
// engine through the output gain, the report's exact text, and writing both files.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "player-core/stream/render/output_level.hpp"
#include "player-core/stream/render/render_engine.hpp"
#include "player-kit/files/file_system.hpp"
#include "tarvel/acceptance/engine_identity.hpp"

namespace tarvel::player_kit {

inline constexpr std::uint32_t smoke_sample_rate = 48000;
inline constexpr std::size_t smoke_block_frames = 256;
inline constexpr std::size_t smoke_block_count = 750;
inline constexpr std::size_t smoke_frames = smoke_block_frames * smoke_block_count;  // 4 s
inline constexpr std::size_t smoke_preview_bytes = smoke_frames * 2 * sizeof(float);
// A take whose loudest sample stays at or below this is silent.
inline constexpr float smoke_silence_threshold = 0.00001f;

inline constexpr std::string_view preview_file_name = "preview.f32le";
inline constexpr std::string_view report_file_name = "report.json";

// Interleaved stereo 32-bit little-endian floats, and the largest absolute sample.
struct SmokePreview {
    std::vector<std::byte> bytes;
    float peak = 0.0f;
};

// Renders the 192,000 frames with the transport playing, each block through the output gain at
// 48000 Hz starting from the level's target; "Invalid sample in opening take" on a non-finite one.
[[nodiscard]] std::expected<SmokePreview, std::string> render_smoke_preview(player::RenderEngine& engine,
                                                                            player::OutputLevel& level);

// The compact report: channels, frames, notes, peak, product, sampleRate, schema, version.
[[nodiscard]] std::string smoke_report_json(const EngineIdentity& engine, std::size_t notes, float peak);

// Creates the folder and its parents, then writes the preview and then the report, each through an
// atomic output file on `file_system`, so an interrupted run leaves any earlier complete file in
// place. The first failure's text; the report is not written after a failed preview.
[[nodiscard]] std::expected<void, std::string> write_smoke_outputs(const std::string& output_dir,
                                                                   const SmokePreview& preview, std::string_view report,
                                                                   FileSystem& file_system = posix_file_system());

}  // namespace tarvel::player_kit
