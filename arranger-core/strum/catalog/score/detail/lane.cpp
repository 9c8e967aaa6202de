/*
 * Cuts a song's chords into lane chords that follow both the written harmony and the comping
 * controls, and gives strokes the same treatment. The song is checked and its instructions
 * normalized first. A walk over all chord and control boundaries then chooses the chord of each
 * segment, and neighbouring segments with the same written chord are joined unless a strike
 * separates them. The result carries the controls, a recut song and a map from each lane chord to
 * its written chord. The stroke list function reads those controls later to replace planned
 * strokes, so it needs a finished lane.
 */
#include "arranger-core/strum/catalog/score/lane.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/guitar_instruction_error.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view unordered_harmony = "controlled guitar requires ordered, nonoverlapping authored harmony";
constexpr std::string_view orphan_hold =
    "a hold continuation requires its contiguous captured guitar strike; a clipped source cannot "
    "manufacture one";
constexpr std::string_view strike_without_harmony = "a guitar strike needs concrete harmony at its exact start";
constexpr std::string_view strike_over_no_chord =
    "a guitar strike over N.C. must be authored as Silence, not an invented chord";
constexpr std::string_view lane_capacity = "controlled harmonic projection capacity";

GuitarError song_input(std::string text) { return GuitarError{GuitarError::SongInput{std::move(text)}}; }
GuitarError control(std::string_view text) { return GuitarError{GuitarError::Control{text}}; }

// The end is exclusive, and the addition saturates so that a very long chord cannot wrap round to
// a small tick.
std::uint64_t chord_end(const sequencer::ChordEvent& chord) {
    return base::saturating_add(chord.start_tick, chord.length_ticks);
}

// The index of the chord that contains `tick`; chords are ordered and do not overlap.
std::optional<std::size_t> chord_at(const std::vector<sequencer::ChordEvent>& chords, std::uint64_t tick) {
    // The search finds the first chord starting after the tick, so the one before it is the only
    // candidate. With chords at 0 and 1920, tick 1920 picks the second. A tick before the first
    // chord, or in a gap, has no chord.
    const auto after = std::ranges::upper_bound(chords, tick, {}, &sequencer::ChordEvent::start_tick);
    if (after == chords.begin()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(after - chords.begin()) - 1;
    if (tick < chord_end(chords[index])) return index;
    return std::nullopt;
}

// The chord a segment sounds, decided when it enters (or leaves) a control.
std::expected<std::optional<std::size_t>, GuitarError> chord_entering_control(
    const sequencer::Song& song, const sequencer::PlaybackInstruction& entered,
    const sequencer::PlaybackInstruction* previous_control, std::optional<std::size_t> previous_control_chord,
    std::optional<std::size_t> previous_segment_chord, std::uint64_t b) {
    // The written harmony under the tick is consulted only for kinds 1, 4 and 5; the others
    // inherit a chord or go without one.
    switch (instruction_kind(entered)) {
        case 0: {
            // A hold needs a control that ends exactly where it starts, is itself kind 0 or 1, and
            // has a chord. Holds can therefore chain, each passing on the chord of the first
            // strike, even after the written harmony has moved on.
            const bool contiguous = previous_control != nullptr && previous_control->end_tick == entered.start_tick &&
                                    instruction_kind(*previous_control) <= 1 && previous_control_chord.has_value();
            if (!contiguous) return std::unexpected(control(orphan_hold));
            return previous_control_chord;
        }
        case 1:
        case 4:
        case 5: {
            const auto chord = chord_at(song.chords, b);
            if (!chord) return std::unexpected(control(strike_without_harmony));
            // N.C. counts as a written chord in the lookup, so it needs its own refusal, separate
            // from a tick with no chord at all.
            if (is_explicit_no_chord(song.chords[*chord])) {
                return std::unexpected(control(strike_over_no_chord));
            }
            return chord;
        }
        // Kind 2 keeps whatever the preceding segment sounded, so it adds no chord change at its
        // start. At tick 0, or straight after a segment without a chord, there is nothing to keep
        // and the result is empty.
        case 2:
            return previous_segment_chord;
        default:
            return std::optional<std::size_t>{};
    }
}

}  // namespace

std::expected<ControlledLane, GuitarError> build_controlled_lane(const sequencer::Song& song) {
    if (auto capacity = check_guitar_input_capacity(song); !capacity) {
        return std::unexpected(capacity.error());
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_input(sequencer::to_string(valid.error())));
    }
    // The chord lookup and the boundary walk both depend on this order. Chords may touch or leave
    // gaps, but a start before the previous end is refused.
    for (std::size_t i = 1; i < song.chords.size(); ++i) {
        if (song.chords[i].start_tick < chord_end(song.chords[i - 1])) {
            return std::unexpected(song_input(std::string(unordered_harmony)));
        }
    }
    const auto normalized = guitar_error_from_instruction_error(
        sequencer::normalize_playback_instructions(song.playback_instructions, song.length_ticks));
    if (!normalized) return std::unexpected(normalized.error());

    ControlledLane lane;
    // Instructions for other targets are left out here, so they neither cut chords nor silence
    // strokes.
    for (const auto& instruction : *normalized) {
        if (instruction.target == sequencer::PlaybackTarget::Comping) {
            lane.controls.push_back(instruction);
        }
    }

    // Starting with 0 and the song length makes the segments cover the whole song. It also stops
    // the last segment at the song end when a chord runs past it. The set sorts the ticks and
    // drops duplicates, so no segment is empty.
    std::set<std::uint64_t> boundaries{0, song.length_ticks};
    for (const auto& chord : song.chords) {
        boundaries.insert(chord.start_tick);
        boundaries.insert(chord_end(chord));
    }
    for (const auto& c : lane.controls) {
        boundaries.insert(c.start_tick);
        boundaries.insert(c.end_tick);
    }

    std::vector<sequencer::ChordEvent> lane_chords;
    std::optional<std::size_t> last_origin;  // written chord of the last lane chord
    // This points into the lane's controls, which must not be modified during the walk. It also
    // keeps its value after a control ends, so a hold has to compare end and start ticks to detect
    // a gap.
    const sequencer::PlaybackInstruction* last_control = nullptr;
    std::optional<std::size_t> last_control_chord;
    std::optional<std::size_t> segment_chord;
    for (auto it = boundaries.begin(); it != boundaries.end() && std::next(it) != boundaries.end(); ++it) {
        const std::uint64_t b = *it;
        const std::uint64_t b_next = *std::next(it);
        if (b >= song.length_ticks) break;
        const sequencer::PlaybackInstruction* here = find_span_at_tick(lane.controls, b);
        std::optional<std::size_t> chord;
        bool strikes = false;  // a strike starts a lane chord of its own
        // The chord is decided once per control. A kind 2 control over [960, 2400) therefore keeps
        // the chord from before 960 past a written change at 1920, and the new chord starts at
        // 2400.
        if (here != nullptr && here == last_control) {
            chord = last_control_chord;  // later segments of the same control
        } else if (here != nullptr) {
            auto entered = chord_entering_control(song, *here, last_control, last_control_chord, segment_chord, b);
            if (!entered) return std::unexpected(entered.error());
            chord = *entered;
            strikes = is_strike_kind(instruction_kind(*here));
            last_control = here;
            last_control_chord = chord;
        } else {
            chord = chord_at(song.chords, b);
        }
        // Recorded before the empty case is skipped, so that a kind 2 control after silence
        // inherits silence and not an older chord.
        segment_chord = chord;
        if (!chord) continue;

        // Joining needs the same written chord, no strike and no gap. A kind 2 control over [480,
        // 960) in a chord of 1920 ticks gives three segments that join back into one. After
        // silence in mid-chord the end no longer meets the start, so a new lane chord begins.
        if (!strikes && !lane_chords.empty() && last_origin == chord && chord_end(lane_chords.back()) == b) {
            lane_chords.back().length_ticks = b_next - lane_chords.back().start_tick;
            continue;
        }
        // Tested only when a chord is about to be added, since joined segments take no extra room.
        if (lane_chords.size() == max_lane_chords) {
            return std::unexpected(GuitarError{GuitarError::BoundedPreparation{lane_capacity}});
        }
        const sequencer::ChordEvent& written = song.chords[*chord];
        sequencer::ChordEvent lane_chord = written;
        // The id is the position in the lane, because one written chord can be split into several
        // lane chords and its own id would repeat.
        lane_chord.id = fmt::format("guitar-control-{}", lane_chords.size());
        lane_chord.start_tick = b;
        lane_chord.length_ticks = b_next - b;
        lane.chord_origin.emplace(lane_chord.id, written.id);
        lane_chords.push_back(std::move(lane_chord));
        last_origin = chord;
    }

    lane.song = song;
    lane.song.chords = std::move(lane_chords);
    lane.song.playback_instructions.clear();
    // Kind 3 instructions are taken from the input song in their original form and for any target.
    // The other kinds are dropped, since their effect is now in the recut chords and the controls.
    for (const auto& instruction : song.playback_instructions) {
        if (instruction_kind(instruction) == 3) lane.song.playback_instructions.push_back(instruction);
    }
    if (auto valid = sequencer::validate_song(lane.song); !valid) {
        return std::unexpected(song_input(sequencer::to_string(valid.error())));
    }
    return lane;
}

// A control owns its whole span: planned strokes inside it go, whatever its kind. Kinds 1 and 4
// put back one stroke at their own start if that falls in the given chord. Planned strokes outside
// the controls are not filtered by the chord's range, so the caller's list decides which ones
// appear.
std::vector<StrokeEvent> lane_stroke_list(const ControlledLane& lane, const sequencer::ChordEvent& span_chord,
                                          const std::vector<StrokeEvent>& strokes) {
    std::vector<StrokeEvent> list;
    for (const StrokeEvent& event : strokes) {
        if (find_span_at_tick(lane.controls, event.tick) == nullptr) list.push_back(event);
    }
    const std::uint64_t end = chord_end(span_chord);
    for (const auto& c : lane.controls) {
        const std::uint8_t kind = instruction_kind(c);
        if ((kind == 1 || kind == 4) && c.start_tick >= span_chord.start_tick && c.start_tick < end) {
            list.push_back(StrokeEvent{c.start_tick, 0, 0, 0, 1, 1, 0});
        }
    }
    // The sort must come first because the duplicate pass compares neighbours only. Being stable,
    // it lets the earliest listed stroke win when several share a tick.
    std::ranges::stable_sort(list, {}, &StrokeEvent::tick);
    const auto duplicates = std::ranges::unique(list, {}, &StrokeEvent::tick);
    list.erase(duplicates.begin(), duplicates.end());
    return list;
}

}  // namespace tarvel::arranger
