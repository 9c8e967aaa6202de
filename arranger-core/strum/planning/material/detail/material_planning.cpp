/*
 * Decides whether a song's metre can be planned, where the strokes of a harmonic span fall,
 * whether the hand has time to move between two voicings, and how chosen voicings become spans.
 * check_metric_preparation refuses anything but plain 4/4 within a bounded size and yields the
 * clock; plan_span_attacks runs it again before walking that clock bar by bar. Milliseconds are
 * converted at the ceiling tempo, so what fits there also fits when played slower. Drawn choices
 * take the seed and the bar number as input, so no state carries over between calls.
 */
#include "arranger-core/strum/planning/material/detail/material_planning.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "arranger-core/strum/pattern/detail/cells.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "base-core/checked_math.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {

namespace {

struct SoundingRange {
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
};

// Indices of the outermost sounding strings, empty when every string is muted. Muted strings in
// between are covered: strings 0, 2 and 3 sounding give 0 to 3.
std::optional<SoundingRange> sounding_range(const fret::SixStringVoicing& voicing) {
    std::optional<SoundingRange> range;
    for (std::uint64_t s = 0; s < fret::six_strings; ++s) {
        if (voicing.strings[s].kind == fret::StringKind::Muted) continue;
        if (!range) range = SoundingRange{s, s};
        range->highest = s;
    }
    return range;
}

bool frets_a_string(const fret::SixStringVoicing& voicing) {
    for (const fret::StringState& state : voicing.strings) {
        if (fret::is_fretted(state)) return true;
    }
    return false;
}

constexpr std::size_t max_bar_fragments = 4096;
constexpr std::uint64_t scan_budget = 8'000'000;
constexpr std::uint64_t turnaround_salt = 0x23AAA324800000ull;

bool is_comping_rest(const sequencer::PlaybackInstruction& i) {
    return i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) == 3;
}

bool in_comping_rest(const sequencer::Song& song, std::uint64_t tick) {
    return std::ranges::any_of(song.playback_instructions, [tick](const sequencer::PlaybackInstruction& i) {
        return is_comping_rest(i) && i.start_tick <= tick && tick < i.end_tick;
    });
}

std::expected<std::uint64_t, GuitarError> eighth_offset(const rhythm::GrooveFeel& groove, std::uint64_t eighth,
                                                        std::uint16_t ticks_per_quarter) {
    const auto swung = rhythm::swing_tick(groove, eighth * ticks_per_quarter / 2, ticks_per_quarter, {4, 4});
    if (!swung) return std::unexpected(GuitarError{GuitarError::SongInput{rhythm::to_string(swung.error())}});
    return *swung;
}

// The turnaround's draw for a bar: fill at least 0.25 + 0.65 u plays it.
bool turnaround_drawn(const GuitarSetup& setup, std::uint64_t bar_ordinal) {
    const double u = planner_draw((bar_ordinal * planner_golden_gamma) ^ (setup.seed ^ turnaround_salt));
    // A fill of 0.5 plays when u is at most about 0.385. For u between 0 and 1, a fill under 0.25
    // never plays and one above 0.9 always does.
    return static_cast<double>(setup.fill) >= 0.25 + 0.65 * u;
}

}  // namespace

std::expected<sequencer::Clock, GuitarError> check_metric_preparation(const sequencer::Song& song) {
    auto clock = covering_song_clock(song);
    if (!clock) return clock;
    std::uint64_t fragments = 0;
    auto walk = sequencer::clock_spans(*clock, 0, song.length_ticks);
    while (const auto span = walk.next_clock_span()) {
        // Counting inside the walk stops at fragment 4097 instead of following a huge song to its
        // end.
        if (++fragments > max_bar_fragments) {
            return std::unexpected(GuitarError{GuitarError::BoundedPreparation{"at most4096 physical bar fragments"}});
        }
        if (span->meter.numerator != 4 || span->meter.denominator != 4) {
            return std::unexpected(GuitarError{GuitarError::Meter{span->meter.numerator, span->meter.denominator}});
        }
        // No grouping and a single group of four both count as plain 4/4; groups such as 2+2 are
        // refused.
        const bool one_group_of_four = span->beat_groups.size() == 1 && span->beat_groups.front() == 4;
        if (!span->beat_groups.empty() && !one_group_of_four) {
            return std::unexpected(
                GuitarError{GuitarError::Control{"authored nonuniform beat grouping not yet supported"}});
        }
    }
    using base::saturating_add;
    // Bounds the work by a product: fragments plus chords, times 16, times no-chords plus
    // instructions plus 64. With 4096 fragments, 4096 chords and no controls that is 8192 x 16 x
    // 64 = 8,388,608, over the limit. A product that overflows is refused like one that is too
    // large.
    const auto no_chords = static_cast<std::uint64_t>(std::ranges::count_if(song.chords, is_explicit_no_chord));
    const std::uint64_t rows = saturating_add<std::uint64_t>(fragments, song.chords.size());
    const std::uint64_t columns =
        saturating_add<std::uint64_t>(saturating_add<std::uint64_t>(no_chords, song.playback_instructions.size()), 64);
    const auto scans = base::checked_mul<std::uint64_t>(rows, 16).and_then(
        [columns](std::uint64_t r) { return base::checked_mul<std::uint64_t>(r, columns); });
    if (!scans || *scans > scan_budget) {
        return std::unexpected(GuitarError{GuitarError::BoundedPreparation{"metric/control preparation scan budget"}});
    }
    for (const sequencer::PlaybackInstruction& i : song.playback_instructions) {
        if (i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) != 3) {
            return std::unexpected(GuitarError{GuitarError::Control{
                "comping Hold/Shot/SuppressAttacks need their explicit guitar gesture adapter; not discarded"}});
        }
    }
    return clock;
}

// Places each bar's pattern cells on the clock, adds at most one turnaround per bar fragment, then
// sorts and removes duplicates. A span may begin or end mid-bar, since cells that fall outside it
// are dropped by place.
std::expected<std::vector<StrumAttack>, GuitarError> plan_span_attacks(
    const sequencer::Song& song, const HarmonicSpan& span, const GuitarSourceRecord& source, std::uint64_t usable_end,
    std::uint64_t span_sweep, std::vector<OmissionRecord>& omissions) {
    const auto clock = check_metric_preparation(song);
    if (!clock) return std::unexpected(clock.error());
    const rhythm::GrooveFeel groove = source_groove_feel(source);
    const std::uint16_t tpq = song.ticks_per_quarter;
    const std::uint64_t gate = guitar_ms_to_ticks(source.setup.min_gate_ms, source.manifest.tempo.maximumBpm, tpq);
    // An optional stroke needs room for a full sweep and the minimum gate before usable_end: with
    // 1920, a sweep of 60 and a gate of 100, the latest start is 1760. Saturation makes this 0
    // when there is no room.
    const std::uint64_t latest_optional = base::saturating_sub(usable_end, base::saturating_add(span_sweep, gate));
    const std::uint64_t start = span.start;
    const std::uint64_t end = span.end;
    if (start > end || end > clock->length_ticks) return std::unexpected(clock_range_error(start, end, *clock));

    std::vector<StrumAttack> attacks;
    auto walk = sequencer::clock_spans(*clock, start, end);
    while (const auto fragment = walk.next_clock_span()) {
        const std::uint64_t f0 = fragment->start_tick;
        const std::uint64_t f1 = fragment->end_tick;
        const std::uint64_t o0 = fragment->offset_in_bar;
        const std::uint64_t bar = fragment->bar_ordinal;
        // The absolute tick of a bar offset inside this fragment and the span, if any.
        const auto place = [&](std::uint64_t offset) -> std::optional<std::uint64_t> {
            // An offset before the fragment's own start would wrap in the unsigned subtraction.
            // For a fragment at tick 2880 that begins 960 into its bar, offset 1200 lands on 3120
            // and offset 720 is rejected.
            if (offset < o0) return std::nullopt;
            const std::uint64_t tick = f0 + (offset - o0);
            if (tick >= f1 || tick < start || tick >= end) return std::nullopt;
            return tick;
        };
        for (const PatternCell& cell : strum_pattern_cells(source.texture, source.setup.seed, bar)) {
            const auto offset = eighth_offset(groove, cell.position, tpq);
            if (!offset) return std::unexpected(offset.error());
            const auto tick = place(*offset);
            if (!tick || in_comping_rest(song, *tick)) continue;
            // Required cells are kept even when late; optional ones are dropped without an
            // omission record, unlike the turnaround.
            if (cell.required == 0 && *tick > latest_optional) continue;
            attacks.push_back({*tick, cell.upstroke, cell.partial, cell.accent, 0});
        }
        // Bar ordinals 3, 7, 11 and so on qualify, as does the fragment that ends the song.
        const bool turnaround_bar = bar % 4 == 3 || f1 == song.length_ticks;
        if (source.setup.fill > 0.0f && turnaround_bar && turnaround_drawn(source.setup, bar)) {
            const auto offset = eighth_offset(groove, 7, tpq);
            if (!offset) return std::unexpected(offset.error());
            const auto tick = place(*offset);
            if (!tick || std::ranges::any_of(attacks, [&](const StrumAttack& a) { return a.tick == *tick; })) continue;
            if (*tick <= latest_optional && !in_comping_rest(song, *tick)) {
                attacks.push_back({*tick, 1, 1, 0, turnaround_attack});
            } else {
                omissions.push_back(
                    {span.chord_id, "optional turnaround does not fit the authored preparation/control rest", *tick});
            }
        }
    }
    // unique compares only neighbours, so the sort must come first; being stable, it lets the
    // stroke pushed first win a shared tick.
    std::ranges::stable_sort(attacks, {}, &StrumAttack::tick);
    const auto repeated = std::ranges::unique(attacks, {}, &StrumAttack::tick);
    attacks.erase(repeated.begin(), repeated.end());
    if (attacks.empty()) {
        // An empty result is valid only when a single comping rest covers the whole span;
        // otherwise the chord would go unheard, which is an error.
        const bool wholly_rested = std::ranges::any_of(song.playback_instructions, [&](const auto& i) {
            return is_comping_rest(i) && i.start_tick <= start && i.end_tick >= end;
        });
        if (!wholly_rested) {
            return std::unexpected(GuitarError{GuitarError::ChordVoicing{
                span.chord_id, span.symbol,
                "harmonic span contains no admitted metric guitar attack; unsupported short/phase placement"}});
        }
    }
    return attacks;
}

SixStringPitches six_string_pitches(const fret::SoundedVoicing& sounded) {
    SixStringPitches pitches{};
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        if (sounded.pitches[s]) pitches[s] = {1, *sounded.pitches[s]};
    }
    return pitches;
}

// Treats the departure as a sweep from the lowest to the highest sounding string, then asks three
// things: that stroke recovery ends by the target, that the chord lasts through its minimum gate,
// and that the change of fingering ends by the target. Both steps must be valid indices into
// onsets, and from_step into chords as well.
bool fingering_transition_fits(const TransitionContext& context, std::uint64_t from_step, std::uint64_t to_step,
                               const fret::SoundedVoicing& from, const fret::SoundedVoicing& to) {
    using base::saturating_add;
    using base::saturating_mul;
    const auto from_range = sounding_range(from.voicing);
    const auto to_range = sounding_range(to.voicing);
    // A voicing that sounds nothing cannot be strummed at all.
    if (!from_range || !to_range) return false;

    const HandTiming& t = context.timing;
    const std::uint16_t tpq = context.song.ticks_per_quarter;
    const float bpm = context.ceiling_bpm;
    const std::uint64_t gate = guitar_ms_to_ticks(t.min_gate_ms, bpm, tpq);
    const std::uint64_t step = guitar_ms_to_ticks(t.sweep_ms_per_string, bpm, tpq);
    const HandChange change_ms =
        hand_change_cost(from.voicing, six_string_pitches(from), to.voicing, six_string_pitches(to), t);
    const std::uint64_t change = guitar_ms_to_ticks(static_cast<double>(change_ms.ms), bpm, tpq);
    // Distance from the last string swept to the first string of the next stroke, computed signed
    // so that it cannot wrap. Leaving strings 1 to 5 for a voicing that starts at 0 crosses 5.
    const auto crossing = static_cast<std::uint64_t>(
        std::abs(static_cast<std::int64_t>(to_range->lowest) - static_cast<std::int64_t>(from_range->highest)));
    const double recovery_ms = static_cast<double>(t.recovery_ms) +
                               static_cast<double>(t.recovery_ms_per_string) * static_cast<double>(crossing);
    const std::uint64_t recovery = guitar_ms_to_ticks(recovery_ms, bpm, tpq);

    const std::uint64_t onset = context.onsets[from_step];
    // In a loop, the change from the last chord back to the first lands after the song's end: an
    // onset of 0 in a song of 7680 ticks becomes 7680. A single chord followed by itself takes
    // this path too.
    const std::uint64_t target = from_step < to_step
                                     ? context.onsets[to_step]
                                     : saturating_add(context.onsets[to_step], context.song.length_ticks);
    const std::uint64_t sweep_end =
        saturating_add(onset, saturating_mul(step, from_range->highest - from_range->lowest));
    const std::uint64_t gate_end = saturating_add(sweep_end, gate);
    const sequencer::ChordEvent& chord = context.chords[from_step];
    const std::uint64_t chord_end = saturating_add(chord.start_tick, chord.length_ticks);
    // Fretted notes must be held until the gate ends, but with no fretted string the hand may
    // start moving at the onset.
    const std::uint64_t change_start = frets_a_string(from.voicing) ? gate_end : onset;
    // With onset 0, sweep end 40, gate end 140, recovery 60 and change 200, a fretted chord needs
    // a target of at least 340 and a chord end of at least 140.
    return saturating_add(sweep_end, recovery) <= target && chord_end >= gate_end &&
           saturating_add(change_start, change) <= target;
}

// The chosen, candidates and material_bytes spans run parallel to chords and must be at least as
// long, and chosen[k] must be a valid index into candidates[k].
void make_harmonic_spans(std::span<const sequencer::ChordEvent> chords, std::span<const std::uint64_t> chosen,
                         std::span<const std::vector<fret::VoicingCandidate>> candidates,
                         std::span<const sequencer::Section> sections, std::span<const std::uint8_t> material_bytes,
                         std::vector<HarmonicSpan>& spans) {
    for (std::size_t k = 0; k < chords.size(); ++k) {
        const sequencer::ChordEvent& chord = chords[k];
        const fret::VoicingCandidate& candidate = candidates[k][chosen[k]];
        HarmonicSpan span;
        span.chord_id = chord.id;
        span.symbol = chord.symbol;
        span.fingering = candidate.facts.assignments;
        // The first section that contains the chord's start wins; a chord outside all sections
        // keeps the default section.
        for (const sequencer::Section& section : sections) {
            if (section.start_tick <= chord.start_tick && chord.start_tick < section.end_tick) {
                span.section = section.id;
                break;
            }
        }
        span.start = chord.start_tick;
        span.end = base::saturating_add(chord.start_tick, chord.length_ticks);
        span.source = 0;
        span.candidate_count = candidates[k].size();
        span.candidate = chosen[k];
        for (std::size_t s = 0; s < fret::six_strings; ++s) {
            if (candidate.pitches[s]) span.pitches[s] = {1, *candidate.pitches[s]};
        }
        span.voicing = candidate.voicing;
        span.barre = candidate.facts.barre;
        span.material_byte = material_bytes[k];
        spans.push_back(std::move(span));
    }
}

}  // namespace tarvel::arranger
