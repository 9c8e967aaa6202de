/*
 * Renders a take to a float WAV offline, through the same cursor, insert and gain stages as blocks
 * of at most 512 frames. Checks and setup come first, and the header is written only when they
 * have passed. The loop then renders, runs the optional insert, applies the gain and writes. An
 * insert's delay is hidden by rendering that many frames more and dropping as many from the start,
 * so the file has exactly the take's length.
 */
#include "player-kit/export/wav_export.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base-core/checked_math.hpp"
#include "base-core/musical_time.hpp"
#include "base-core/unit_range.hpp"
#include "player-core/stream/cursor.hpp"
#include "player-core/stream/render/output_level.hpp"

namespace tarvel::player_kit {
namespace {

constexpr std::size_t block_frames = 512;
// 131072 frames, about 2.7 s at 48 kHz; a delay of exactly this length is still accepted.
constexpr std::uint32_t max_insert_latency = 0x20000;

// The cursor is its own host: the score's tempo and the cursor's own position, so it never seeks.
player::HostTransport offline_transport(const player::StreamCursor& cursor, const player::PreparedScore& score,
                                        bool playing) {
    const double position = base::beats_at_frame(static_cast<double>(cursor.frame), cursor.samples_per_beat);
    return {position, static_cast<double>(score.tempo_bpm), playing};
}

// Must run before the block is rendered: it sets the event count and overflow mark back to zero,
// so that events from the block before are not seen again. The transport must carry both a
// position and a tempo, as offline_transport's does.
void fill_context(player::InsertContext& context, const player::HostTransport& transport) {
    context.valid = 1;
    context.position = *transport.position_beats;
    context.tempo_present = 1;
    context.tempo = *transport.tempo_bpm;
    context.playing = transport.playing ? 1 : 0;
    context.event_count = 0;
    context.overflow = 0;
}

}  // namespace

// The take's length rounded to whole frames: 1920 ticks at 120 bpm and 480 ticks a beat are 2 s,
// or 96000 frames at 48 kHz.
std::uint64_t take_frames(const player::PreparedScore& score, std::uint32_t sample_rate) {
    const double frames =
        base::frames_in_ticks_at_tempo(static_cast<double>(score.length_ticks), static_cast<double>(sample_rate),
                                       static_cast<double>(score.tempo_bpm), static_cast<double>(score.ticks_per_beat));
    return base::round_saturating<std::uint64_t>(frames);
}

std::expected<std::uint64_t, std::string> export_take_wav(WavOutput& output, const player::PreparedScore& score,
                                                          std::uint32_t sample_rate, float gain,
                                                          const player::Settings& take,
                                                          const player::InstrumentSources& sources,
                                                          const InsertFactory& insert_factory) {
    std::unique_ptr<player::InsertProcessor> insert;
    // An empty factory means no insert: the latency is then 0 and the cursor gets no context to
    // fill.
    if (insert_factory) {
        auto made = insert_factory(sample_rate);
        if (!made) return std::unexpected(made.error());
        insert = std::move(*made);
    }
    player::StreamCursor cursor;
    auto context = std::make_unique<player::InsertContext>();
    const std::uint64_t latency = insert ? insert->insert_latency() : 0;
    if (latency > max_insert_latency) return std::unexpected(std::string("Unsupported plug-in delay"));
    // Checked here because set_target_gain would clamp a gain above 1 and ignore a NaN, leaving
    // the default level, without telling the caller.
    if (!base::in_unit_range(gain)) return std::unexpected(std::string("Invalid output gain"));
    // Built before the writer, so a rate the instrument refuses leaves the output empty.
    auto instrument =
        player::build_part_instrument(static_cast<player::PartRole>(score.part), sample_rate, take.sound, sources);
    if (!instrument) return std::unexpected(instrument.error());
    player::OutputLevel level;
    level.set_target_gain(gain);
    float current_gain = gain;  // no ramp: the stage starts at the export's gain
    auto writer = create_float_wav(output, sample_rate);
    if (!writer) return std::unexpected(writer.error());

    const std::uint64_t frames = take_frames(score, sample_rate);
    const std::uint64_t total = base::saturating_add(frames, latency);
    std::array<float, block_frames> left{};
    std::array<float, block_frames> right{};
    for (std::uint64_t done = 0; done < total;) {
        // Blocks are cut at the take's end, so that the playing flag changes exactly there. With
        // 96000 frames and a latency of 511, the loop runs 187 full blocks, one of 256 frames,
        // then one of 511 with playing off, which flushes the insert.
        const std::uint64_t block_end = done < frames ? frames : total;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block_end - done, block_frames));
        const player::HostTransport transport = offline_transport(cursor, score, done < frames);
        fill_context(*context, transport);
        player::render_cursor(cursor, *instrument, score, 0, transport, left.data(), n, right.data(), n,
                              insert ? context.get() : nullptr);
        if (insert) {
            // A failure here or in a later write returns without finalizing, so the header keeps
            // its zero sizes.
            if (auto processed = insert->process_insert_block(*context, left.data(), n, right.data(), n); !processed) {
                return std::unexpected(std::string(player::insert_block_error_text(processed.error())));
            }
        }
        player::apply_output_gain(level, left.data(), n, right.data(), n, current_gain, sample_rate);
        // How much of the delay is still to be dropped. With a latency of 511 the first block
        // writes only its last frame; with 4096 the first eight blocks write nothing.
        const std::uint64_t skip = done < latency ? latency - done : 0;
        if (n > skip) {
            const std::size_t from = static_cast<std::size_t>(skip);
            auto written = write_float_wav_block(*writer, std::span<const float>(left.data() + from, n - from),
                                                 std::span<const float>(right.data() + from, n - from));
            if (!written) return std::unexpected(written.error());
        }
        done += n;
    }
    if (auto finished = finalize_float_wav(*writer); !finished) return std::unexpected(finished.error());
    // The frames in the file, without the extra ones rendered for the delay.
    return frames;
}

}  // namespace tarvel::player_kit
