#include "tarvel/acceptance/smoke_report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base-core/float_text.hpp"
#include "base-core/json_writer.hpp"
#include "player-kit/files/atomic_output_file.hpp"

namespace tarvel::player_kit {
namespace {

// Stores the sample's four bytes, least significant first, at `at`.
void put_f32le(std::byte* at, float sample) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(sample);
    for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<std::byte>((bits >> shift) & 0xFF);
}

using Block = std::array<float, smoke_block_frames>;

// Each test an integer OR, so that the compiler vectorises the pass (a bool with && would not be).
bool all_finite(const Block& samples) {
    unsigned infinite_or_nan = 0;
    for (const float sample : samples) infinite_or_nan |= std::isfinite(sample) ? 0u : 1u;
    return infinite_or_nan == 0;
}

// Of finite samples, the largest magnitude. Magnitudes' bit patterns order as the magnitudes do,
// so an integer maximum finds it, in a pass the compiler vectorises (a float maximum it would not,
// and `std::fmax` is a library call a sample).
float largest_magnitude(const Block& samples) {
    std::uint32_t largest = 0;
    for (const float sample : samples) largest = std::max(largest, std::bit_cast<std::uint32_t>(sample) & 0x7FFF'FFFFu);
    return std::bit_cast<float>(largest);
}

// Left then right of each frame, 32-bit little-endian floats.
void interleave_f32le(const Block& left, const Block& right, std::byte* to) {
    if constexpr (std::endian::native == std::endian::little) {
        std::array<float, 2 * smoke_block_frames> frames;
        for (std::size_t i = 0; i < smoke_block_frames; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        std::memcpy(to, frames.data(), sizeof frames);
    } else {
        for (std::size_t i = 0; i < smoke_block_frames; ++i) {
            put_f32le(to + i * 2 * sizeof(float), left[i]);
            put_f32le(to + i * 2 * sizeof(float) + sizeof(float), right[i]);
        }
    }
}

// "path: reason", so the user knows which file or folder to look at.
std::unexpected<std::string> failure_at(const std::string& path, const std::error_code& error) {
    return std::unexpected(path + ": " + error.message());
}

std::expected<void, std::string> write_file(const std::string& path, std::span<const std::byte> bytes,
                                            FileSystem& file_system) {
    std::expected<AtomicOutputFile, std::error_code> file = open_output_file(path, true, file_system);
    if (!file) return failure_at(path, file.error());
    if (auto written = file->write(bytes); !written) return failure_at(path, written.error());
    if (auto committed = commit_output_file(std::move(*file)); !committed) return failure_at(path, committed.error());
    return {};
}

}  // namespace

std::expected<SmokePreview, std::string> render_smoke_preview(player::RenderEngine& engine,
                                                              player::OutputLevel& level) {
    SmokePreview preview;
    preview.bytes.reserve(smoke_preview_bytes);
    std::array<float, smoke_block_frames> left{};
    std::array<float, smoke_block_frames> right{};
    const player::HostTransport transport{.position_beats = std::nullopt, .tempo_bpm = std::nullopt, .playing = true};
    float gain = level.target_gain();
    for (std::size_t block = 0; block < smoke_block_count; ++block) {
        player::render_engine_block(engine, transport, left.data(), left.size(), right.data(), right.size(), false,
                                    nullptr, player::InsertMode::none);
        player::apply_output_gain(level, left.data(), left.size(), right.data(), right.size(), gain, smoke_sample_rate);
        if (!all_finite(left) || !all_finite(right))
            return std::unexpected(std::string("Invalid sample in opening take"));
        preview.peak = std::fmax(preview.peak, std::fmax(largest_magnitude(left), largest_magnitude(right)));
        // The block's frames go in at once, within the reservation; byte by byte, the appending
        // cost as much as the render.
        const std::size_t at = preview.bytes.size();
        preview.bytes.resize(at + smoke_block_frames * 2 * sizeof(float));
        interleave_f32le(left, right, preview.bytes.data() + at);
    }
    return preview;
}

std::string smoke_report_json(const EngineIdentity& engine, std::size_t notes, float peak) {
    base::JsonWriter writer;
    writer.begin_object();
    base::write_json_integer_field(writer, "channels", 2);
    base::write_json_integer_field(writer, "frames", static_cast<std::int64_t>(smoke_frames));
    base::write_json_integer_field(writer, "notes", static_cast<std::int64_t>(notes));
    writer.key("peak");  // the 32-bit peak widened, in the shortest text that reads back as that double
    writer.token(base::shortest_float_text(static_cast<double>(peak)));
    base::write_json_string_field(writer, "product", engine.id);
    base::write_json_integer_field(writer, "sampleRate", smoke_sample_rate);
    base::write_json_string_field(writer, "schema", engine.id + ".acceptance-smoke.v1");
    base::write_json_string_field(writer, "version", engine.version);
    writer.end_object();
    return writer.take();
}

std::expected<void, std::string> write_smoke_outputs(const std::string& output_dir, const SmokePreview& preview,
                                                     std::string_view report, FileSystem& file_system) {
    std::error_code error;
    std::filesystem::create_directories(output_dir, error);
    if (error) return failure_at(output_dir, error);
    const std::filesystem::path dir(output_dir);
    if (auto written = write_file(dir / preview_file_name, preview.bytes, file_system); !written) return written;
    return write_file(dir / report_file_name, std::as_bytes(std::span(report.data(), report.size())), file_system);
}

}  // namespace tarvel::player_kit
