/*
 * Turns playback instructions such as silences, holds and shots into concrete changes to captured
 * bass and drum events, and replays a stored capture to prove that a plan still matches it. The
 * instructions are normalized and split by target, each part is rewritten around its spans, and
 * the parts that have instructions then go through the fretboard or drum limb solver when one is
 * configured. Every resulting event carries the index of its captured source event and a flag that
 * marks it as required, and the bindings are built from those indices. Replay runs the same path
 * again, so it depends on equal input giving equal output.
 */
#include "arranger-core/plan/validation/rhythm_controls.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "arranger-core/generate/catalog_reachability/bass_release_solver.hpp"
#include "arranger-core/plan/section_arrangement/strip_keyboard.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::InstructionKind;
using sequencer::PlaybackInstruction;
using sequencer::PlaybackTarget;
using Instructions = std::vector<PlaybackInstruction>;

// The bass solver keeps half of every note's gate when it gives the rest to a hand shift.
constexpr std::uint8_t control_retained_gate_percent = 50;

// Used for faults in the input as a whole; at_tick is for faults that belong to one instruction or
// event.
std::unexpected<RhythmControlError> source_error(std::string message) {
    return std::unexpected(RhythmControlError{RhythmControlError::Source{std::move(message)}});
}

// The message arrives as a view. Each caller here passes a string literal, whose text outlives any
// error built from it.
std::unexpected<RhythmControlError> at_tick(PlaybackTarget target, std::uint64_t tick, std::string_view message) {
    return std::unexpected(RhythmControlError{RhythmControlError::AtTick{target, tick, message}});
}

std::unexpected<RhythmControlError> admission_exceeded() {
    return std::unexpected(RhythmControlError{RhythmControlError::AdmissionExceeded{}});
}

// True for a span of whatever kind, so it tells that a tick is under control but not what happens
// there. The end tick is outside: with a span from 480 to 960, tick 480 is inside and tick 960 is
// not.
bool inside_span(const Instructions& spans, std::uint64_t tick) {
    return find_span_at_tick_by_end(spans, tick).has_value();
}

// The first Silence start strictly after `tick`; the largest tick when there is none.
std::uint64_t next_silence_after(const std::vector<std::uint64_t>& silences, std::uint64_t tick) {
    // upper_bound skips a silence that starts on the tick itself, so the result lies beyond the
    // tick and cutting an event there leaves it at least one tick long. The list must be
    // ascending.
    const auto found = std::ranges::upper_bound(silences, tick);
    return found == silences.end() ? std::numeric_limits<std::uint64_t>::max() : *found;
}

// Keeps the order of the spans, so they must come in start order for the binary search in
// next_silence_after to work.
std::vector<std::uint64_t> silence_starts(const Instructions& spans) {
    std::vector<std::uint64_t> starts;
    for (const PlaybackInstruction& span : spans) {
        if (span.kind == InstructionKind::Silence) starts.push_back(span.start_tick);
    }
    return starts;
}

// The ordinary attack a bass strike copies for each chord: a root, octave or sustained note that
// sounds; a non-octave beats an octave, then a struck note, then the earlier, then the first.
std::map<std::string, std::size_t> choose_bass_attacks(const std::vector<BassEvent>& bass) {
    // The smaller tuple wins, so accent is flipped to put accented notes first. A plain root at
    // tick 480 ranks (0, 1, 480, 3) and beats an accented octave at tick 0 with (1, 0, 0, 0),
    // because the role is compared before anything else. The index comes last and makes each rank
    // distinct, which keeps the choice the same on every replay.
    const auto rank = [&](std::size_t index) {
        const BassEvent& event = bass[index];
        return std::tuple{event.role == BassNoteRole::Octave ? 1 : 0, event.accent ^ 1, event.start_tick, index};
    };
    std::map<std::string, std::size_t> attacks;
    for (std::size_t index = 0; index < bass.size(); ++index) {
        const BassEvent& event = bass[index];
        const bool attack_role = event.role == BassNoteRole::Root || event.role == BassNoteRole::Octave ||
                                 event.role == BassNoteRole::Sustain;
        // A note without a chord id can't be filed under a harmony, and a silent or unpitched one
        // would give a strike nothing to sound.
        if (!is_pitched(event) || event.velocity == 0 || !event.chord_id || !attack_role) continue;
        // try_emplace leaves an existing entry alone, so the first candidate stays until a
        // better-ranked one replaces its index.
        auto [found, inserted] = attacks.try_emplace(*event.chord_id, index);
        if (!inserted && rank(index) < rank(found->second)) found->second = index;
    }
    return attacks;
}

// Chords cover their start tick but not their end tick, and the first match in song order wins.
// The saturating sum keeps a very long chord from wrapping round to an early end. The pointer
// refers into the song and is null in a gap between chords.
const sequencer::ChordEvent* chord_at(const sequencer::Song& song, std::uint64_t tick) {
    const auto found = std::ranges::find_if(song.chords, [tick](const sequencer::ChordEvent& chord) {
        return chord.start_tick <= tick && tick < base::saturating_add(chord.start_tick, chord.length_ticks);
    });
    return found == song.chords.end() ? nullptr : &*found;
}

// Walks the spans in order and emits one required strike for each HoldAttack or Shot. A
// continuation emits nothing and lengthens the strike before it, so the walk remembers the last
// hold and where it ends. The spans must be in time order for that memory to be right.
std::expected<ControlledBass, RhythmControlError> bass_strikes(const CapturedRhythmSource& source,
                                                               const Instructions& spans) {
    const auto attacks = choose_bass_attacks(source.bass);
    ControlledBass strikes;
    // An index and not a pointer, because push_back may move the strikes to new storage.
    std::optional<std::size_t> last_hold;
    std::uint64_t last_hold_end = 0;
    for (const PlaybackInstruction& span : spans) {
        const std::uint64_t start = span.start_tick;
        switch (span.kind) {
            case InstructionKind::SuppressAttacks:
            case InstructionKind::Silence:
                // Either kind breaks the chain, so a continuation that follows is refused even if
                // an earlier hold had reached this far.
                last_hold.reset();
                break;
            case InstructionKind::HoldContinuation:
                if (!last_hold) {
                    return at_tick(PlaybackTarget::Bass, start, "hold continuation has no performed preceding strike");
                }
                // A continuation must begin exactly where the hold ended; a gap of a single tick
                // is an error.
                if (last_hold_end != start) {
                    return at_tick(PlaybackTarget::Bass, start,
                                   "hold continuation is disconnected from its preceding strike");
                }
                // The length is measured from the original attack. A hold from 960 to 1440
                // continued to 1920 gets 1920 - 960 = 960 ticks and is still one note. Moving
                // last_hold_end along lets a further continuation join on.
                strikes[*last_hold].event.duration_ticks = span.end_tick - strikes[*last_hold].event.start_tick;
                last_hold_end = span.end_tick;
                break;
            case InstructionKind::HoldAttack:
            case InstructionKind::Shot: {
                const sequencer::ChordEvent* chord = chord_at(source.song, start);
                if (chord == nullptr) {
                    return at_tick(PlaybackTarget::Bass, start,
                                   "an instruction strike needs concrete captured harmony");
                }
                const auto attack = attacks.find(chord->id);
                if (attack == attacks.end()) {
                    return at_tick(PlaybackTarget::Bass, start,
                                   "the active harmony has no captured root/slash-bass attack");
                }
                // A copy of the captured note, so pitch and the other fields not overwritten below
                // come from a note that was really captured under this chord.
                BassEvent strike = source.bass[attack->second];
                const bool hold = span.kind == InstructionKind::HoldAttack;
                strike.start_tick = start;
                // A hold fills its span, while a shot takes the shorter of span and captured
                // length. With a span of 240 and a captured note of 480 the shot lasts 240; with a
                // span of 480 and a note of 120 it lasts 120.
                strike.duration_ticks =
                    hold ? span.end_tick - start : std::min(span.end_tick - start, strike.duration_ticks);
                strike.accent = 1;
                if (hold) {
                    strike.role = BassNoteRole::Sustain;
                    // Pick survives a hold; every other articulation becomes Sustain.
                    strike.articulation = strike.articulation == BassArticulation::Pick ? BassArticulation::Pick
                                                                                        : BassArticulation::Sustain;
                }
                // The origin is the index of the copied note, so several strikes under one chord
                // share the same origin. The 1 marks the strike as required, which forbids the
                // solver step from dropping it.
                strikes.push_back({std::move(strike), attack->second, 1});
                // Cleared for both kinds, then set again for a hold, so a continuation right after
                // a shot has nothing to extend and fails.
                last_hold.reset();
                if (hold) {
                    last_hold = strikes.size() - 1;
                    last_hold_end = span.end_tick;
                }
                break;
            }
        }
    }
    return strikes;
}

// Drops ordinary notes that start inside a span, merges in the strikes, then shortens each note so
// that the line stays monophonic. Only attacks are dropped: a note that began earlier may ring on
// into a SuppressAttacks span, while a Silence cuts it off.
std::expected<ControlledBass, RhythmControlError> realize_bass_controls(const CapturedRhythmSource& source,
                                                                        const Instructions& spans) {
    ControlledBass part;
    for (std::size_t index = 0; index < source.bass.size(); ++index) {
        if (!inside_span(spans, source.bass[index].start_tick)) part.push_back({source.bass[index], index, 0});
    }
    auto strikes = bass_strikes(source, spans);
    if (!strikes) return std::unexpected(strikes.error());
    // Tested before the merge, so a part over the limit is refused without being assembled or
    // sorted.
    if (part.size() + strikes->size() > max_controlled_events) return admission_exceeded();
    std::ranges::move(*strikes, std::back_inserter(part));
    // The loop below compares each note with its right-hand neighbour, which only works in start
    // order. The stable sort keeps notes on the same tick in their earlier order, so a replay
    // gives the same list.
    std::ranges::stable_sort(part, {}, [](const auto& control) { return control.event.start_tick; });

    const auto silences = silence_starts(spans);
    for (std::size_t index = 0; index < part.size(); ++index) {
        BassEvent& event = part[index].event;
        // The end before any cut is kept apart from the final end, because the monophony test
        // below must see the captured overlap even where a silence would have hidden it.
        const std::uint64_t uncut = base::saturating_add(event.start_tick, event.duration_ticks);
        std::uint64_t end = std::min(uncut, next_silence_after(silences, event.start_tick));
        if (index + 1 < part.size()) {
            const std::uint64_t next = part[index + 1].event.start_tick;
            // An overlap between two ordinary notes is a fault in the source, but one that
            // involves a strike is expected and gets trimmed. A note from 0 to 480 followed by one
            // at 360 is refused if both are ordinary; if the second is a strike, the first is cut
            // to 360 ticks.
            if (next < uncut && part[index].required == 0 && part[index + 1].required == 0) {
                return source_error("captured ordinary bass is not monophonic");
            }
            end = std::min(end, next);
        }
        // Two attacks on one tick would leave the first with no length, so they are refused
        // instead of being written as an empty note.
        if (end <= event.start_tick) {
            return at_tick(PlaybackTarget::Bass, event.start_tick, "overlapping required/captured bass attacks");
        }
        event.duration_ticks = end - event.start_tick;
    }
    return part;
}

using BarKey = std::pair<std::uint64_t, std::optional<std::string>>;

// Turns a clock failure into a Source error so that callers deal with one error type.
std::expected<std::uint64_t, RhythmControlError> bar_of(const sequencer::Clock& clock, std::uint64_t tick) {
    auto position = sequencer::clock_position_at(clock, tick);
    if (!position) return source_error(sequencer::to_string(position.error()));
    return position->bar_ordinal;
}

// The first strokes of every (bar, section) of the ordinary drums: what a Shot plays there.
std::expected<std::map<BarKey, std::vector<std::size_t>>, RhythmControlError> drum_bar_entries(
    const CapturedRhythmSource& source, const sequencer::Clock& clock) {
    // The section is part of the key because a bar can be shared by two sections, and each then
    // keeps its own opening strokes.
    std::map<BarKey, std::vector<std::size_t>> entries;
    for (std::size_t index = 0; index < source.drums.size(); ++index) {
        const DrumHit& hit = source.drums[index];
        // Fills and chokes are passed over, so a shot copies the regular pattern and not an
        // ornament or a damping gesture.
        if (hit.fill != 0 || hit.articulation == drum_articulation::choke) continue;
        auto bar = bar_of(clock, hit.start);
        if (!bar) return std::unexpected(bar.error());
        auto& entry = entries[BarKey{*bar, hit.section_id}];
        // An earlier hit discards what was gathered, and a hit on the same tick joins it, so the
        // drums need not be sorted. Hits 0, 1 and 2 at ticks 480, 0 and 0 give {0}, then {1}, then
        // {1, 2}.
        if (!entry.empty() && source.drums[entry.front()].start > hit.start) entry.clear();
        if (entry.empty() || source.drums[entry.front()].start == hit.start) entry.push_back(index);
    }
    return entries;
}

// Outside all sections the answer is nullopt, which is a valid key part of its own: it finds only
// entries whose hits have no section id.
std::optional<std::string> section_at(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::Section& section : song.sections) {
        if (section.start_tick <= tick && tick < section.end_tick) return section.id;
    }
    return std::nullopt;
}

Instructions instructions_of(const Instructions& all, PlaybackTarget target) {
    Instructions selected;
    for (const PlaybackInstruction& instruction : all) {
        if (instruction.target == target) selected.push_back(instruction);
    }
    return selected;
}

// Translates solver indices, which refer to the controlled list, back to captured origins. The
// k-th position belongs to the k-th kept note, but its event field still counts the omitted ones.
// If note 1 of three is left out, positions[1].event is 2, so kept[1] is paired with the origin of
// controlled[2].
std::expected<void, RhythmControlError> rebind_bass(RhythmAdmission& admission, const ControlledBass& controlled,
                                                    std::vector<BassEvent>& kept, const FretboardSolution& solution) {
    for (std::uint64_t omitted : solution.omitted) {
        if (omitted >= controlled.size()) return source_error("bass physical origin index");
        // A strike stands for an instruction in the song, so losing it would leave that
        // instruction unperformed. Ordinary notes may go, and their origins are recorded.
        if (controlled[omitted].required != 0) return source_error("required bass control was omitted");
        admission.omitted_bass.push_back(controlled[omitted].origin);
    }
    for (std::size_t k = 0; k < solution.positions.size(); ++k) {
        const std::uint64_t index = solution.positions[k].event;
        if (index >= controlled.size() || k >= kept.size()) return source_error("bass physical origin index");
        admission.bass.push_back({std::move(kept[k]), controlled[index].origin, controlled[index].required});
    }
    return {};
}

// Needs settings.bass_policy to be set; the caller tests it before coming here.
std::expected<void, RhythmControlError> admit_bass(const sequencer::Song& song, const RhythmControlSettings& settings,
                                                   RhythmAdmission& admission, ControlledBass bass) {
    FretboardPolicy policy = *settings.bass_policy;
    // Changed on a local copy, so the settings stored in the capture keep the value they came
    // with.
    policy.free_register = 0;
    std::vector<BassEvent> notes;
    notes.reserve(bass.size());
    for (const auto& control : bass) notes.push_back(control.event);
    // After this call notes is read as the list of kept notes that goes with solution.positions,
    // while bass stays as it was and supplies the origins and required flags.
    auto solution = solve_bass_fretboard_with_release(policy, song, notes, settings.tempo_ceiling,
                                                      settings.preparation_ms, control_retained_gate_percent);
    if (!solution) return std::unexpected(RhythmControlError{RhythmControlError::Fretboard{solution.error()}});
    if (auto bound = rebind_bass(admission, bass, notes, *solution); !bound) return bound;
    // Moved only after rebind_bass has finished reading the positions and omissions.
    admission.solution = std::move(*solution);
    return {};
}

// Needs settings.drummer to be set. The limb plan decides which hits stay, but the hits themselves
// come unchanged from the input and in the same order.
std::expected<void, RhythmControlError> admit_drums(const sequencer::Song& song, const RhythmControlSettings& settings,
                                                    RhythmAdmission& admission, ControlledDrums drums) {
    std::vector<DrumHit> hits;
    hits.reserve(drums.size());
    for (const auto& control : drums) hits.push_back(control.event);
    auto plan = solve_drum_limbs(*settings.drummer, song, hits, settings.tempo_ceiling);
    if (!plan) return std::unexpected(RhythmControlError{RhythmControlError::DrumKit{plan.error()}});
    // The plan is checked against the same hits and tempo ceiling before anything is taken from
    // it, so a plan that fails leaves the admission untouched.
    if (auto verified = verify_drum_limb_plan(*settings.drummer, song, hits, settings.tempo_ceiling, *plan);
        !verified) {
        return std::unexpected(RhythmControlError{RhythmControlError::DrumKit{verified.error()}});
    }
    // Flags by index let the final pass skip omitted hits without depending on the order in which
    // the solver lists them.
    std::vector<bool> left_out(drums.size(), false);
    for (std::uint64_t omitted : plan->omitted) {
        if (omitted >= drums.size()) return source_error("drum physical origin index");
        if (drums[omitted].required != 0) return source_error("required drum control was omitted");
        admission.omitted_drums.push_back(drums[omitted].origin);
        left_out[omitted] = true;
    }
    for (std::size_t index = 0; index < drums.size(); ++index) {
        if (!left_out[index]) admission.drums.push_back(std::move(drums[index]));
    }
    admission.limb_plan = std::move(*plan);
    return {};
}

// Lists the origin of each event in performed order. A strike repeats the index of the event it
// copies, so the same number may occur more than once.
template <typename Part>
std::vector<std::uint64_t> binding_of(const Part& part) {
    std::vector<std::uint64_t> binding;
    binding.reserve(part.size());
    for (const auto& control : part) binding.push_back(control.origin);
    return binding;
}

// Wraps a part that has no instructions: each event is its own origin and none is required, which
// gives the binding 0, 1, 2 and so on.
template <typename Event>
std::vector<ControlEvent<Event>> uncontrolled(const std::vector<Event>& events) {
    std::vector<ControlEvent<Event>> part;
    part.reserve(events.size());
    for (std::size_t index = 0; index < events.size(); ++index) part.push_back({events[index], index, 0});
    return part;
}

template <typename Event>
std::vector<Event> events_of(const std::vector<ControlEvent<Event>>& part) {
    std::vector<Event> events;
    events.reserve(part.size());
    for (const auto& control : part) events.push_back(control.event);
    return events;
}

}  // namespace

// A binary search that needs spans in ascending order without overlap. It finds the first span
// ending after the tick, then checks that this span has begun. With spans 0 to 480 and 960 to
// 1440, tick 480 skips the first, reaches the second and gives nullopt because 960 is still ahead.
std::optional<std::size_t> find_span_at_tick_by_end(std::span<const PlaybackInstruction> spans, std::uint64_t tick) {
    const auto found =
        std::ranges::partition_point(spans, [tick](const PlaybackInstruction& span) { return span.end_tick <= tick; });
    if (found == spans.end() || found->start_tick > tick) return std::nullopt;
    return static_cast<std::size_t>(found - spans.begin());
}

std::expected<void, RhythmControlError> check_control_admission(const sequencer::Song& song,
                                                                const RhythmControlSettings& settings) {
    const float ceiling = settings.tempo_ceiling;
    // The finite test must be there because NaN compares false against both bounds and would pass
    // them. The ceiling may equal the song tempo but not lie below it.
    if (!std::isfinite(ceiling) || ceiling > 320.0f || ceiling < song.tempo ||
        settings.preparation_ms > max_control_preparation_ms) {
        return source_error("control admission needs the actual tempo ceiling and at most32ms preparation");
    }
    if (settings.bass_policy) {
        if (auto policy = validate_fretboard_policy(*settings.bass_policy); !policy) {
            return std::unexpected(RhythmControlError{RhythmControlError::Fretboard{policy.error()}});
        }
    }
    return {};
}

// Establishes the ranges that the realization steps rely on: non-zero lengths, and events that end
// within the song.
std::expected<void, RhythmControlError> check_captured_source(const CapturedRhythmSource& source) {
    if (auto valid = sequencer::validate_song(source.song); !valid) {
        return source_error(sequencer::to_string(valid.error()));
    }
    if (source.bass.size() > max_controlled_events || source.drums.size() > max_controlled_events) {
        return admission_exceeded();
    }
    const std::uint64_t length = source.song.length_ticks;
    for (const BassEvent& event : source.bass) {
        // The order of the tests matters: once the duration is known to be no more than the
        // length, the unsigned subtraction can't wrap. In a song of 1920 ticks a note of 480 may
        // start no later than 1440.
        const bool bounded = event.duration_ticks != 0 && event.duration_ticks <= length &&
                             event.start_tick <= length - event.duration_ticks && event.velocity <= 127 &&
                             (!is_pitched(event) || event.pitch <= 127);
        if (!bounded) return source_error("invalid captured bass event");
    }
    for (const DrumHit& hit : source.drums) {
        // A choke damps instead of sounding, so it may have velocity 0; other hits need at least
        // 1.
        const bool audible = hit.velocity >= 1 || hit.articulation == drum_articulation::choke;
        const bool bounded = hit.duration != 0 && hit.duration <= length && hit.start <= length - hit.duration &&
                             hit.velocity <= 127 && audible;
        if (!bounded) return source_error("invalid captured drum event");
    }
    return {};
}

// Expects the drum instructions alone, normalized and in time order. Ordinary strokes inside a
// span are removed, shots add copies of the opening strokes of their bar, and silences cut what
// still rings.
std::expected<ControlledDrums, RhythmControlError> realize_drum_controls(
    const CapturedRhythmSource& source, std::span<const PlaybackInstruction> instructions) {
    const Instructions spans(instructions.begin(), instructions.end());
    ControlledDrums part;
    for (std::size_t index = 0; index < source.drums.size(); ++index) {
        const DrumHit& hit = source.drums[index];
        const auto span = find_span_at_tick_by_end(spans, hit.start);
        // A choke inside a span is kept unless the span is a Silence, so cymbals that ring into a
        // shot or a suppressed stretch are still damped where they were captured.
        const bool kept =
            !span || (hit.articulation == drum_articulation::choke && spans[*span].kind != InstructionKind::Silence);
        if (kept) part.push_back({hit, index, 0});
    }
    auto clock = sequencer::song_clock(source.song);
    if (!clock) return source_error(clock.error().message);
    auto entries = drum_bar_entries(source, *clock);
    if (!entries) return std::unexpected(entries.error());
    for (const PlaybackInstruction& span : spans) {
        // is_hold takes in continuations too. Drum strokes can't be stretched the way a bass note
        // can, so these spans end in an error.
        if (sequencer::is_hold(span.kind)) {
            return at_tick(
                PlaybackTarget::Drums, span.start_tick,
                "a drum hold needs an explicit sustained/roll articulation; it cannot invent repeated strokes");
        }
        if (span.kind != InstructionKind::Shot) continue;
        auto bar = bar_of(*clock, span.start_tick);
        if (!bar) return std::unexpected(bar.error());
        // Looked up by the bar and section of the shot itself, so a shot in a bar whose only
        // captured strokes are fills finds no entry and is refused.
        const auto entry = entries->find(BarKey{*bar, section_at(source.song, span.start_tick)});
        if (entry == entries->end()) {
            return at_tick(PlaybackTarget::Drums, span.start_tick,
                           "the active source bar has no captured coherent drum entry");
        }
        // Every stroke that opens the bar is copied together. If a bar begins with hits 10 and 11
        // at tick 3840, a shot at 5280 in that bar plays both at 5280, each with its own origin.
        for (std::size_t index : entry->second) {
            DrumHit strike = source.drums[index];
            strike.start = span.start_tick;
            strike.duration = std::min(span.end_tick - span.start_tick, strike.duration);
            strike.accent = 1;
            strike.fill = 0;
            part.push_back({std::move(strike), index, 1});
        }
        // Tested after each shot, so a long run of shots stops soon after the limit is passed. The
        // test after the loop covers parts that have no shots.
        if (part.size() > max_controlled_events) return admission_exceeded();
    }
    if (part.size() > max_controlled_events) return admission_exceeded();
    const auto silences = silence_starts(spans);
    for (auto& control : part) {
        DrumHit& hit = control.event;
        // No hit left at this point starts inside a Silence, so the next one lies strictly ahead
        // and a hit with a non-zero length keeps at least one tick.
        const std::uint64_t end =
            std::min(base::saturating_add(hit.start, hit.duration), next_silence_after(silences, hit.start));
        hit.duration = end - hit.start;
    }
    // Hits on one tick are ordered by kind, and the stable sort settles the rest, so the order is
    // repeatable and the binding can be compared on replay.
    std::ranges::stable_sort(part, {}, [](const auto& control) {
        return std::pair{control.event.start, control.event.kind};
    });
    return part;
}

// A solver runs only for a part that has instructions and a matching setting. Otherwise the part
// passes through whole, with nothing omitted and no solution or limb plan filled in.
std::expected<RhythmAdmission, RhythmControlError> admit_rhythm_controls(const sequencer::Song& song,
                                                                         const RhythmControlSettings& settings,
                                                                         ControlledBass bass, ControlledDrums drums,
                                                                         bool bass_controls, bool drum_controls) {
    RhythmAdmission admission;
    if (bass_controls && settings.bass_policy) {
        if (auto admitted = admit_bass(song, settings, admission, std::move(bass)); !admitted) {
            return std::unexpected(admitted.error());
        }
    } else {
        admission.bass = std::move(bass);
    }
    if (drum_controls && settings.drummer) {
        if (auto admitted = admit_drums(song, settings, admission, std::move(drums)); !admitted) {
            return std::unexpected(admitted.error());
        }
    } else {
        admission.drums = std::move(drums);
    }
    return admission;
}

// Shared by first-time preparation and by replay. It takes ordinary events as input; feeding it
// performed ones would apply the instructions a second time.
std::expected<RealizedRhythm, RhythmControlError> realize_rhythm_controls(const CapturedRhythmSource& source,
                                                                          const RhythmControlSettings& settings) {
    if (auto valid = sequencer::validate_song(source.song); !valid) {
        return source_error(sequencer::to_string(valid.error()));
    }
    if (auto admitted = check_control_admission(source.song, settings); !admitted) {
        return std::unexpected(admitted.error());
    }
    // Everything below relies on the normalized spans and not on the raw list, since the span
    // lookup and the hold chain need ordered input.
    auto normalized =
        sequencer::normalize_playback_instructions(source.song.playback_instructions, source.song.length_ticks);
    if (!normalized) return source_error(sequencer::to_string(normalized.error()));
    const Instructions bass_spans = instructions_of(*normalized, PlaybackTarget::Bass);
    const Instructions drum_spans = instructions_of(*normalized, PlaybackTarget::Drums);
    RealizedRhythm realized;
    // With no instructions the events go back as they came, unchecked, and capture stays empty.
    // attach_rhythm_controls reads that emptiness as a sign that there is nothing to replace.
    if (bass_spans.empty() && drum_spans.empty()) {
        realized.admission.bass = uncontrolled(source.bass);
        realized.admission.drums = uncontrolled(source.drums);
        realized.bass_binding = binding_of(realized.admission.bass);
        realized.drum_binding = binding_of(realized.admission.drums);
        return realized;
    }
    if (auto checked = check_captured_source(source); !checked) return std::unexpected(checked.error());
    // The default for a part without spans: if only the drums have instructions, the bass keeps
    // its captured notes and the identity binding.
    ControlledBass bass = uncontrolled(source.bass);
    if (!bass_spans.empty()) {
        auto controlled = realize_bass_controls(source, bass_spans);
        if (!controlled) return std::unexpected(controlled.error());
        bass = std::move(*controlled);
    }
    ControlledDrums drums = uncontrolled(source.drums);
    if (!drum_spans.empty()) {
        auto controlled = realize_drum_controls(source, drum_spans);
        if (!controlled) return std::unexpected(controlled.error());
        drums = std::move(*controlled);
    }
    auto admission = admit_rhythm_controls(source.song, settings, std::move(bass), std::move(drums),
                                           !bass_spans.empty(), !drum_spans.empty());
    if (!admission) return std::unexpected(admission.error());
    realized.admission = std::move(*admission);
    // Built after admission, so events dropped by a solver are missing from the binding as well.
    realized.bass_binding = binding_of(realized.admission.bass);
    realized.drum_binding = binding_of(realized.admission.drums);
    // Holds all that a replay takes as input, namely the song, both ordinary parts and the
    // settings, together with the bindings that the replay must reproduce.
    realized.capture = RhythmCapture{source.song,           source.bass, source.drums,         realized.bass_binding,
                                     realized.drum_binding, settings,    rhythm_capture_schema};
    return realized;
}

std::expected<RealizedRhythm, RhythmControlError> prepare_rhythm_controls(const AccompanimentPlan& plan,
                                                                          const sequencer::Song& song,
                                                                          const RhythmControlSettings& settings) {
    if (auto valid = validate_accompaniment_plan(plan); !valid) {
        return source_error(format_generation_error(valid.error()));
    }
    // A plan with a capture already holds performed events, and using them as the source would put
    // strikes on top of strikes.
    if (plan.rhythm_capture) {
        return source_error("prepare controls from the captured ordinary source, not an already performed score");
    }
    if (plan.guitar_source) return source_error("guitar needs its independent captured interpreter");
    // Instruction ticks come from the song and event ticks from the plan, so both must count time
    // in the same way before they are combined.
    if (plan.tempo != song.tempo || plan.numerator != song.time_signature.numerator ||
        plan.denominator != song.time_signature.denominator || plan.ticks_per_quarter != song.ticks_per_quarter ||
        plan.length_ticks != song.length_ticks) {
        return source_error("source song and ordinary score clocks differ");
    }
    return realize_rhythm_controls(CapturedRhythmSource{song, plan.bass, plan.drums}, settings);
}

std::expected<AccompanimentPlan, RhythmControlError> attach_rhythm_controls(const AccompanimentPlan& plan,
                                                                            const sequencer::Song& song,
                                                                            const RhythmControlSettings& settings) {
    auto realized = prepare_rhythm_controls(plan, song, settings);
    if (!realized) return std::unexpected(realized.error());
    // Works on a clone, so the caller's plan is left alone whether this succeeds or fails.
    AccompanimentPlan controlled = clone_accompaniment_plan(plan);
    // Without a capture the clone keeps its events and schema version and is only validated.
    if (realized->capture) {
        controlled.bass = events_of(realized->admission.bass);
        controlled.drums = events_of(realized->admission.drums);
        controlled.rhythm_capture = std::move(realized->capture);
        // A plan with a chart clock keeps that schema even though it now holds a capture too.
        set_effective_schema_version(controlled,
                                     controlled.chart_clock ? plan_schema::chart_clock : plan_schema::rhythm_capture);
    }
    if (auto valid = validate_accompaniment_plan(controlled); !valid) {
        return source_error(format_generation_error(valid.error()));
    }
    return controlled;
}

// Replays the stored ordinary parts under the stored settings and returns the result with the
// stored capture attached.
std::expected<RealizedRhythm, RhythmControlError> rebuild_rhythm_capture(const RhythmCapture& capture) {
    if (capture.schema != rhythm_capture_schema) {
        return source_error("unsupported rhythm playback capture schema");
    }
    auto realized = realize_rhythm_controls(
        CapturedRhythmSource{capture.source, capture.ordinary_bass, capture.ordinary_drums}, capture.settings);
    if (!realized) return std::unexpected(realized.error());
    // Equal bindings mean that the replay kept and copied the same source events in the same
    // order. They say nothing about timing or length, which verify_captured_rhythm_events compares
    // through the events themselves.
    if (realized->capture &&
        (realized->bass_binding != capture.bass_binding || realized->drum_binding != capture.drum_binding)) {
        return source_error("captured rhythm control/origin binding differs");
    }
    // The result carries the stored capture, so it has one even when the replay found no
    // instructions and made none.
    realized->capture = capture;
    return realized;
}

std::expected<void, RhythmControlError> verify_captured_rhythm_events(const RhythmCapture& capture,
                                                                      const AccompanimentPlan& plan) {
    const sequencer::Song& source = capture.source;
    // Compares the tempo bit for bit, which is stricter than a float comparison: 0.0 and -0.0
    // count as different.
    if (std::bit_cast<std::uint32_t>(plan.tempo) != std::bit_cast<std::uint32_t>(source.tempo) ||
        plan.numerator != source.time_signature.numerator || plan.denominator != source.time_signature.denominator ||
        plan.ticks_per_quarter != source.ticks_per_quarter) {
        return source_error("captured rhythm clock differs from its plan");
    }
    // The ordinary parts are put into a plan without capture, keyboard or guitar, so they must be
    // valid in their own right before the replay is trusted to speak for them.
    AccompanimentPlan base = regeneration_base(plan);
    base.bass = capture.ordinary_bass;
    base.drums = capture.ordinary_drums;
    if (auto valid = validate_accompaniment_plan(base); !valid) {
        return source_error(format_generation_error(valid.error()));
    }
    auto rebuilt = rebuild_rhythm_capture(capture);
    if (!rebuilt) return std::unexpected(rebuilt.error());
    // Compares whole events, so a change to any field that takes part in event equality is caught,
    // and so is a different count or order.
    if (events_of(rebuilt->admission.bass) != plan.bass || events_of(rebuilt->admission.drums) != plan.drums) {
        return source_error("performed rhythm events differ from captured instructions");
    }
    return {};
}

// The song comparison comes first because the replay uses the song inside the capture; without it
// a capture could agree with itself and still belong to another song.
std::expected<void, RhythmControlError> verify_rhythm_capture_against_song(const RhythmCapture& capture,
                                                                           const sequencer::Song& song) {
    if (capture.source != song) {
        return source_error("captured rhythm harmony/sections/controls differ from current performed song");
    }
    if (auto rebuilt = rebuild_rhythm_capture(capture); !rebuilt) return std::unexpected(rebuilt.error());
    return {};
}

// Strips the capture, keyboard and guitar and lowers the schema to suit what remains. It does not
// validate, and the bass and drums are still the performed ones, so callers that need the ordinary
// parts must put them in themselves.
AccompanimentPlan regeneration_base(const AccompanimentPlan& plan) {
    AccompanimentPlan base = clone_accompaniment_plan(plan);
    base.rhythm_capture.reset();
    strip_keyboard_from_plan(base);
    base.guitar_source.reset();
    // Applied to the plan's options and to those of each section, so that neither level still
    // refers to a part that was removed.
    const auto ordinary_options = [](GenerationOptions& options) {
        options.guitar.reset();
        options.locks.keyboard = 0;
    };
    ordinary_options(base.options);
    for (auto& [key, arrangement] : base.sections) ordinary_options(arrangement.options);
    // The first match wins, so the order is a ranking: a plan with both a chart clock and
    // occurrences gets the chart clock schema, and plain is left for plans with none of these
    // features.
    if (base.chart_clock) {
        base.schema_version = plan_schema::chart_clock;
    } else if (base.sampled_seeds || plan_uses_slow_practice(base)) {
        base.schema_version = plan_schema::sampled_seeds;
    } else if (!base.occurrences.empty()) {
        base.schema_version = plan_schema::with_occurrences;
    } else {
        base.schema_version = plan_schema::plain;
    }
    return base;
}

// Validates before the stripping and again after it, since a sound plan could still become
// inconsistent once parts are taken out and the ordinary notes are put back.
std::expected<AccompanimentPlan, GenerationError> prepare_plan_for_regeneration(const AccompanimentPlan& plan) {
    if (auto valid = validate_accompaniment_plan(plan); !valid) return std::unexpected(valid.error());
    AccompanimentPlan base = regeneration_base(plan);
    // Regeneration has to start from the ordinary notes; the performed ones already contain the
    // strikes and cuts of the instructions.
    if (plan.rhythm_capture) {
        base.bass = plan.rhythm_capture->ordinary_bass;
        base.drums = plan.rhythm_capture->ordinary_drums;
    }
    if (auto valid = validate_accompaniment_plan(base); !valid) return std::unexpected(valid.error());
    return base;
}

std::string format_rhythm_control_error(const RhythmControlError& error) {
    // One overload for each kind of error. std::visit needs them all, so a new alternative without
    // its own overload stops the build. Solver errors are passed on in their own wording, without
    // a rhythm control prefix.
    struct Display {
        std::string operator()(const RhythmControlError::Source& e) const {
            return "rhythm control source: " + e.message;
        }
        std::string operator()(const RhythmControlError::AdmissionExceeded&) const {
            return "rhythm control exceeds its bounded event/work admission";
        }
        std::string operator()(const RhythmControlError::AtTick& e) const {
            return fmt::format("{} control at tick {}: {}", sequencer::to_string(e.target), e.tick, e.message);
        }
        std::string operator()(const RhythmControlError::Fretboard& e) const { return to_string(e.error); }
        std::string operator()(const RhythmControlError::DrumKit& e) const { return to_string(e.error); }
    };
    return std::visit(Display{}, error.value);
}

std::string to_string(const RhythmControlError& error) { return format_rhythm_control_error(error); }

}  // namespace tarvel::arranger
