/*
 * Turns an accompaniment plan, with an optional song for the chords, into the finished score of
 * one part. build_part_score checks the clocks, copies them into the score, and lets the chosen
 * part's scorer append notes and pedal entries in whatever order it has them. The section controls
 * then drop pedal presses and shape notes, and finalize_score sorts and cuts the result last. A
 * failure at any checked step ends the build with a text and no score.
 */
#include "player-core/parts/scoring/part_score.hpp"

#include "arranger-core/keys/projection/keyboard_projection.hpp"

#include <algorithm>
#include <cmath>

#include "arranger-core/generate/shared/unit_hash.hpp"
#include "base-core/checked_math.hpp"
#include "player-core/parts/bass/detail/bass_part.hpp"
#include "player-core/parts/drum_takes/detail/take_cursor.hpp"
#include "player-core/parts/drums/detail/drum_part.hpp"
#include "player-core/parts/expression/detail/shaping.hpp"

namespace tarvel::player {
namespace {

// The tags separate the choices made for one guitar note: variant, replacement variant and accent
// lane share a seed and origin, so without distinct tags they would be drawn from the same inputs.
constexpr std::uint32_t pick_tag = arranger::draw_tag("PICK");
constexpr std::uint32_t string_tag = arranger::draw_tag("STRG");
constexpr std::uint32_t lift_tag = arranger::draw_tag("LIFT");
constexpr std::uint8_t accent_renderer = 2;

std::unexpected<std::string> failure(const char* text) { return std::unexpected(std::string(text)); }

// A null song is accepted and leaves only the plan to check. The tempo test refuses NaN through
// the comparison and infinity through isfinite.
bool clocks_agree(const sequencer::Song* song, const arranger::AccompanimentPlan& plan) {
    if (song != nullptr &&
        (song->length_ticks != plan.length_ticks || song->ticks_per_quarter != plan.ticks_per_quarter)) {
        return false;
    }
    return plan.length_ticks > 0 && plan.ticks_per_quarter > 0 && plan.tempo > 0.0f && std::isfinite(plan.tempo);
}

std::vector<Segment> chord_segments(const sequencer::Song* song) {
    std::vector<Segment> segments;
    if (song == nullptr) return segments;
    segments.reserve(song->chords.size());
    for (const sequencer::ChordEvent& chord : song->chords) {
        // Saturating keeps the end of a very long chord at the largest tick instead of wrapping
        // round to before its start.
        segments.push_back(
            {chord.symbol, chord.start_tick, base::saturating_add(chord.start_tick, chord.length_ticks)});
    }
    return segments;
}

// The options of the section holding a tick: its arrangement's, else the plan's own.
const arranger::GenerationOptions& options_at(const arranger::AccompanimentPlan& plan, std::uint64_t tick) {
    // The search needs the occurrences ordered by their end, which is exclusive: with sections
    // ending at 1920 and 3840, tick 1920 belongs to the second. A tick past the last section falls
    // back to the plan's options.
    const auto occurrence = std::partition_point(
        plan.occurrences.begin(), plan.occurrences.end(),
        [&](const arranger::SectionOccurrence& candidate) { return candidate.performance_end <= tick; });
    if (occurrence == plan.occurrences.end()) return plan.options;
    const auto arrangement = plan.sections.find(occurrence->source_key);
    return arrangement != plan.sections.end() ? arrangement->second.options : plan.options;
}

// The result refers into the options passed in, so it must not outlive them.
const arranger::ShapingControls& part_shaping(const arranger::GenerationOptions& options, PartRole part) {
    switch (part) {
        case PartRole::Bass:
            return options.shaping.bass;
        case PartRole::Drums:
            return options.shaping.drums;
        case PartRole::Guitar:
            return options.shaping.guitar;
        case PartRole::Keys:
            break;
    }
    return options.shaping.keyboard;
}

// Maps 0..255 onto 0..1, so 51 becomes 0.2; the caller chooses what an unset byte means.
float byte_value(std::optional<std::uint8_t> byte, float absent) {
    return byte ? static_cast<float>(*byte) / 255.0f : absent;
}

// Runs while the timeline holds only what the scorer put there. A pedal press goes when its
// section sets a ring below the threshold; an unset ring keeps it. The matching release stays, and
// merely records an already lifted pedal as up.
void filter_pedal(const arranger::AccompanimentPlan& plan, PartRole part, PreparedScore& score) {
    std::erase_if(score.timeline, [&](const TimelineEntry& entry) {
        if (entry.kind != TimelineKind::pedal_down) return false;
        const auto ring = part_shaping(options_at(plan, entry.tick), part).ring;
        return ring && static_cast<double>(*ring) / 255.0 < static_cast<double>(pedal_ring_threshold);
    });
}

// A note held across a section border follows the section it starts in. Unset balance counts as
// 0.5 and unset ring as 1.
void apply_section_expression(const arranger::AccompanimentPlan& plan, PartRole part, PreparedScore& score) {
    for (NoteEvent& event : score.events) {
        const arranger::ShapingControls& shaping = part_shaping(options_at(plan, event.start), part);
        const float balance = byte_value(shaping.balance, 0.5f);
        const float ring = byte_value(shaping.ring, 1.0f);
        if (!shaping_is_neutral(balance, ring)) shape_event(event, part, score.ticks_per_beat, balance, ring);
    }
}

// The configuration captured for the note's own section wins over the plan's. The caller must
// already have checked that guitar_source is set, because it is dereferenced here.
std::optional<arranger::GuitarConfiguration> note_configuration(const arranger::AccompanimentPlan& plan,
                                                                const arranger::GuitarNote& note) {
    if (note.section) {
        const auto& captures = plan.guitar_source->captures;
        if (const auto capture = captures.find(*note.section);
            capture != captures.end() && capture->second.configuration) {
            return capture->second.configuration;
        }
    }
    return plan.options.guitar;
}

// Picks one of three variants and avoids playing the same one twice running on a string. The
// memory is updated on each call, so the result depends on the order of the notes as well as on
// the hash.
std::uint8_t guitar_variant(StringChoice& memory, std::uint8_t string, std::uint64_t seed, std::uint64_t origin) {
    const double u = arranger::unit_hash(seed, origin, pick_tag + string);
    // A draw of 0.7 gives floor(2.1) = 2; the min keeps a draw of exactly 1 in range.
    std::uint8_t variant = static_cast<std::uint8_t>(std::min(2.0, std::floor(3.0 * u)));
    if (memory.used != 0 && memory.last == variant) {
        const double u2 = arranger::unit_hash(seed, origin, string_tag + string);
        // Steps on by one or two, which modulo 3 can't return to the same variant: from 2, a
        // second draw of 0.3 leads to 0 and one of 0.6 leads to 1.
        variant = static_cast<std::uint8_t>((variant + 1 + (std::floor(2.0 * u2) > 0.0 ? 1 : 0)) % 3);
    }
    memory = {1, variant};
    return variant;
}

}  // namespace

// Must run before finalize_score: the pedal states are derived from the timeline left here, and
// shaped notes still have to pass the range checks and overlap cutting.
void apply_section_controls(const arranger::AccompanimentPlan& plan, PartRole part, PreparedScore& score) {
    filter_pedal(plan, part, score);
    apply_section_expression(plan, part, score);
}

void score_keyboard_performance(const arranger::KeyboardPerformance& performance, PreparedScore& score) {
    for (const arranger::KeyboardNote& note : performance.notes) {
        NoteEvent event;
        event.start = note.start_tick;
        event.end = note.end_tick;
        event.note = note.key;
        event.velocity = note.velocity;
        event.voice = note.hand;
        score.events.push_back(event);
    }
    // Spans that touch re-pedal correctly after sorting: with 0-480 and 480-960, the release at
    // 480 sorts before the new press, so the pedal ends up down.
    for (const arranger::KeyboardSpan& damper : performance.damper_spans) {
        score.timeline.push_back({TimelineKind::pedal_down, 0, damper.start_tick});
        score.timeline.push_back({TimelineKind::pedal_up, 0, damper.end_tick});
    }
    // Only the start matters, since a cut is a single moment on the timeline.
    for (const arranger::KeyboardSpan& silence : performance.hard_silences) {
        score.timeline.push_back({TimelineKind::all_sound_off, 0, silence.start_tick});
    }
}

// Expects score.length_ticks to be set already, because the accent lane choice compares note ends
// with it.
std::expected<void, std::string> score_guitar_part(const arranger::AccompanimentPlan& plan, PreparedScore& score) {
    if (!plan.guitar_source) return failure("No guitar in this performance");
    const arranger::GuitarPerformance& performance = plan.guitar_source->performance;

    for (const arranger::HarmonicSpan& span : performance.spans) {
        if (span.source >= performance.sources.size()) return failure("Unknown grip setup");
        const arranger::GuitarSetup& setup = performance.sources[span.source].setup;
        GripEntry grip{span.start, span.end, {}, {}};
        for (std::size_t string = 0; string < 6; ++string) {
            const fret::StringState& state = span.voicing.strings[string];
            if (state.kind == fret::StringKind::Fretted) grip.frets[string] = state.fret;
            // Added as unsigned and capped, so the narrowing can't wrap: an open string of 64 with
            // capo 2 gives 66, and sums above 255 stay at 255.
            grip.open_pitches[string] =
                static_cast<std::uint8_t>(std::min(255u, unsigned{setup.open_strings[string]} + setup.capo));
        }
        score.grips.push_back(grip);
    }
    // score_entry_at_beat does a binary search over the starts, and finalize_score does not sort
    // the grips.
    std::stable_sort(score.grips.begin(), score.grips.end(),
                     [](const GripEntry& a, const GripEntry& b) { return a.start < b.start; });

    // The cursor carries the last variant of each string from note to note, and is moved to each
    // note's onset before that memory is used.
    TakeCursor cursor = new_take_cursor(plan, PartRole::Guitar);
    for (const arranger::GuitarNote& note : performance.notes) {
        seek(cursor, note.onset);
        // Checked here although finalize_score checks strings too, because the string indexes the
        // cursor's memory before then.
        if (note.string > 5) return failure("Invalid guitar string");
        const auto configuration = note_configuration(plan, note);
        // Without any configuration there is no guitar seed; 0 keeps the choices reproducible.
        const std::uint64_t seed = configuration ? configuration->setup.seed : 0;
        NoteEvent event;
        event.start = note.onset;
        event.end = note.gate_end;
        event.fret = note.fret;
        event.note = note.pitch;
        event.velocity = note.velocity;
        event.voice = note.string;
        event.variant = guitar_variant(cursor.state.guitar[note.string], note.string, seed, note.origin);
        // A note that rings to the loop end gets no accent lane: with a length of 1920, a gate end
        // of 1919 qualifies and 1920 does not.
        if (configuration && configuration->renderer == accent_renderer && note.gate_end < score.length_ticks) {
            const double u3 = arranger::unit_hash(seed, note.origin, lift_tag + note.string);
            // Spreads the draw over lanes 3 to 6; 0.6 gives 3 + floor(2.4) = 5.
            event.lane = static_cast<std::uint8_t>(3 + std::min(3.0, std::floor(4.0 * u3)));
        }
        score.events.push_back(event);
    }
    return {};
}

// The song may be null, which leaves the chord spans empty. Only the bass scorer receives the
// release flag.
std::expected<PreparedScore, std::string> build_part_score(const sequencer::Song* song,
                                                           const arranger::AccompanimentPlan& plan, std::uint8_t part,
                                                           bool release) {
    if (!clocks_agree(song, plan)) return failure("Score and chart clocks do not match");
    PreparedScore score;
    score.length_ticks = plan.length_ticks;
    score.tempo_bpm = plan.tempo;
    score.ticks_per_beat = plan.ticks_per_quarter;
    score.part = part;
    score.segments = chord_segments(song);

    const auto role = static_cast<PartRole>(part);
    switch (role) {
        case PartRole::Keys: {
            if (!plan.keyboard) return failure("No keyboard in this performance");
            auto performance = arranger::project_keyboard_part(*plan.keyboard);
            if (!performance) return std::unexpected(performance.error());
            score_keyboard_performance(*performance, score);
            break;
        }
        case PartRole::Bass:
            score_bass_events(song, plan, release, score.events);
            break;
        case PartRole::Drums:
            build_drum_events(plan, score.events);
            break;
        case PartRole::Guitar:
            if (auto guitar = score_guitar_part(plan, score); !guitar) return std::unexpected(guitar.error());
            break;
        // The part arrives as a plain byte, so a value that names no role ends here before any
        // control is applied.
        default:
            return failure("Incorrect part for this instrument");
    }
    apply_section_controls(plan, role, score);
    if (auto finished = finalize_score(score); !finished) return std::unexpected(finished.error());
    return score;
}

}  // namespace tarvel::player
