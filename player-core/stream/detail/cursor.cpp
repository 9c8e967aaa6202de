#include "player-core/stream/cursor.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/checked_math.hpp"
#include "base-core/musical_time.hpp"

namespace tarvel::player {
namespace {

// Rounds half away from zero; negative or NaN gives 0, beyond the range the largest frame.
std::uint64_t frames_of(double value) { return base::round_saturating<std::uint64_t>(value); }

double wrap(double beats, double loop_beats) {
    if (!(loop_beats > 0.0)) return 0.0;
    double remainder = std::fmod(beats, loop_beats);
    if (remainder < 0.0) remainder += loop_beats;
    return remainder;
}

bool usable_host_tempo(const std::optional<double>& tempo) { return tempo && base::usable_host_tempo(*tempo); }

// How far the host's place may lie from our own and still be the same place. Real hosts do not send
// frames × tempo: Ardour rounds its position to 1/1920 beat (up to ~6 frames off at 120 BPM), clocks
// jitter by a thousandth of a beat, and under a tempo ramp the host integrates a tempo that our
// block-start tempo cannot foresee (+30 BPM/s over 4096 frames at 48 kHz: ~0.002 beat behind). A
// relocate or a loop is bars away. 1/64 beat is eight times the largest of those and an eighth of a
// 32nd note, so a real jump never hides under it; in beats, it holds at every tempo.
constexpr double in_step_beats = 1.0 / 64.0;

void seek(StreamCursor& cursor, PartInstrument& instrument, const PreparedScore& score, std::uint64_t frame,
          double samples_per_tick, InsertContext* sink) {
    cursor.frame = frame;
    cursor.next_event = first_event_at(score.timeline, samples_per_tick, frame);
    hands_chase(cursor.hands, instrument, score, static_cast<double>(frame) / samples_per_tick, sink);
}

// Frames from `from` forward to `to` within a loop of `loop` frames.
std::uint64_t ahead(std::uint64_t from, std::uint64_t to, std::uint64_t loop) {
    return to >= from ? to - from : loop - from + to;
}

// Moves the cursor to `target` without a chase, so every sounding note goes on. Forward, the events
// passed over fire at the block's start (none is dropped); backward, the events already played stay
// played (none is struck twice), and a step back over the loop end stops at the loop's start: the rest
// is taken up in the next blocks.
void step_to(StreamCursor& cursor, PartInstrument& instrument, const PreparedScore& score, std::uint64_t target,
             bool forward, std::uint64_t loop_frames, double samples_per_tick, InsertContext* sink) {
    if (!forward) {
        cursor.frame = target <= cursor.frame ? target : 0;
        return;
    }
    if (target < cursor.frame) {
        for (; cursor.next_event < score.timeline.size(); ++cursor.next_event) {
            const TimelineEntry& event = score.timeline[cursor.next_event];
            if (tick_frame(event.tick, samples_per_tick) > loop_frames) break;
            hands_event(cursor.hands, instrument, score, event.kind, event.index, 0, sink);
        }
        cursor.next_event = 0;
    }
    cursor.frame = target;  // the render loop fires what lies up to here
}

}  // namespace

std::uint64_t tick_frame(std::uint64_t tick, double samples_per_tick) {
    return frames_of(base::frames_at_tick(static_cast<double>(tick), samples_per_tick));
}

std::uint64_t first_event_at(std::span<const TimelineEntry> timeline, double samples_per_tick, std::uint64_t frame) {
    const auto at = std::partition_point(timeline.begin(), timeline.end(), [&](const TimelineEntry& e) {
        return tick_frame(e.tick, samples_per_tick) < frame;
    });
    return static_cast<std::uint64_t>(at - timeline.begin());
}

void render_cursor(StreamCursor& cursor, PartInstrument& instrument, const PreparedScore& score,
                   std::uint64_t generation, const HostTransport& transport, float* left, std::size_t left_frames,
                   float* right, std::size_t right_frames, InsertContext* sink) {
    std::fill(left, left + left_frames, 0.0f);
    std::fill(right, right + right_frames, 0.0f);
    const std::size_t n = std::min(left_frames, right_frames);
    if (n == 0 || score.part != static_cast<std::uint8_t>(instrument.part)) return;

    if (!transport.playing) {
        if (cursor.playing) hands_release_all(cursor.hands, instrument, false, 0, sink);
        cursor.playing = false;
        cursor.frame = 0;
        cursor.next_event = 0;
        render_part_instrument(instrument, left, n, right, n);  // releasing notes ring out
        return;
    }

    const double tempo =
        usable_host_tempo(transport.tempo_bpm) ? *transport.tempo_bpm : static_cast<double>(score.tempo_bpm);
    const double samples_per_beat = base::frames_per_beat(static_cast<double>(instrument.sample_rate), tempo);
    const double samples_per_tick = base::frames_per_tick(samples_per_beat, static_cast<double>(score.ticks_per_beat));
    const std::uint64_t loop_frames = std::max<std::uint64_t>(tick_frame(score.length_ticks, samples_per_tick), 1);
    const double loop_beats =
        base::beats_in_ticks(static_cast<double>(score.length_ticks), static_cast<double>(score.ticks_per_beat));

    // A host position counts only with the host's own tempo: placed at ours it drifts every block.
    std::optional<std::uint64_t> host_frame;
    if (transport.position_beats && std::isfinite(*transport.position_beats) &&
        usable_host_tempo(transport.tempo_bpm)) {
        host_frame = frames_of(wrap(*transport.position_beats, loop_beats) * samples_per_beat) % loop_frames;
    }
    const double own_beats = base::beats_at_frame(static_cast<double>(cursor.frame), cursor.samples_per_beat);
    const std::uint64_t own_frame = frames_of(wrap(own_beats, loop_beats) * samples_per_beat) % loop_frames;
    const bool same_score = cursor.generation == generation;
    const bool unchanged = same_score && cursor.samples_per_beat == samples_per_beat;

    if (host_frame) {
        const std::uint64_t forward = ahead(own_frame, *host_frame, loop_frames);
        const std::uint64_t backward = ahead(*host_frame, own_frame, loop_frames);
        const std::uint64_t distance = std::min(forward, backward);
        const bool went_on = cursor.playing && same_score && cursor.host_beats;
        // A host that says it plays while its position stands still is held there, not re-struck.
        const bool stalled = went_on && *cursor.host_beats == *transport.position_beats;
        // A host may move faster or slower than the tempo it sends: Ardour 7 sends a ramp's starting
        // tempo all through the ramp. Moving forward by less than twice what we played is still
        // playing on, not a relocate, however far that puts it from our own place.
        const double host_moved = went_on ? *transport.position_beats - *cursor.host_beats : 0.0;
        const bool moving_on = went_on && host_moved > 0.0 && host_moved < 2.0 * cursor.played_beats;
        const bool in_step = stalled || moving_on || distance <= frames_of(in_step_beats * samples_per_beat);
        if (!in_step) {
            hands_release_all(cursor.hands, instrument, true, 0, sink);
            seek(cursor, instrument, score, *host_frame, samples_per_tick, sink);
        } else if (!cursor.playing || !same_score) {
            seek(cursor, instrument, score, *host_frame, samples_per_tick, sink);
        } else if (!unchanged || distance > 1) {
            // Our place at this tempo, unwrapped: at the loop's end the events there are still due.
            cursor.frame = std::min(frames_of(own_beats * samples_per_beat), loop_frames);
            step_to(cursor, instrument, score, *host_frame, !stalled && forward <= backward, loop_frames,
                    samples_per_tick, sink);
        }
        cursor.host_beats = transport.position_beats;
    } else {
        if (!(cursor.playing && unchanged)) seek(cursor, instrument, score, own_frame, samples_per_tick, sink);
        cursor.host_beats.reset();
    }
    cursor.samples_per_beat = samples_per_beat;
    cursor.generation = generation;
    cursor.playing = true;
    cursor.played_beats = static_cast<double>(n) / samples_per_beat;

    const std::uint64_t event_count = score.timeline.size();
    std::size_t done = 0;
    while (done < n) {
        std::uint64_t span_end = loop_frames;
        // Everything due at or before the current frame fires before a frame is rendered, so events
        // on the loop end (note-offs at the end tick) fire before the wrap.
        for (;;) {
            if (cursor.next_event < event_count) {
                const TimelineEntry& event = score.timeline[cursor.next_event];
                const std::uint64_t event_frame = tick_frame(event.tick, samples_per_tick);
                if (event_frame <= cursor.frame) {
                    hands_event(cursor.hands, instrument, score, event.kind, event.index, done, sink);
                    ++cursor.next_event;
                    continue;
                }
                if (cursor.frame >= loop_frames) {
                    cursor.frame = 0;
                    cursor.next_event = 0;
                    continue;
                }
                span_end = std::min(event_frame, loop_frames);
                break;
            }
            if (cursor.frame < loop_frames) {
                span_end = loop_frames;
                break;
            }
            cursor.frame = 0;
            cursor.next_event = 0;
        }
        const std::size_t span = static_cast<std::size_t>(std::min<std::uint64_t>(span_end - cursor.frame, n - done));
        render_part_instrument(instrument, left + done, span, right + done, span);
        cursor.frame += span;
        done += span;
    }
}

}  // namespace tarvel::player
