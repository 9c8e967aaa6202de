/*
 * Builds guitar performances for planner code in two ways. One turns a Chart into a song and hands
 * it, with a source record, to assemble_catalog_record, which returns either a verified
 * performance or the first error met on the way. The other is HandRecord, where the caller places
 * spans and picks itself and then asks for verification. Both take their voicings from one small
 * table of open shapes through open_span. In a HandRecord the spans must come before the picks,
 * since a pick reads its frets and pitches from its span.
 */
#pragma once
// Charts and catalogue guitar records assembled from hand-chosen open-position voicings
// through the stroke road (strokes, layout, notes and touch) and the admission verification, the
// way the score builder will once it exists. Used by the planner's tests and benchmarks only.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/catalog/score/lane.hpp"
#include "arranger-core/strum/catalog/score/notes.hpp"
#include "arranger-core/strum/catalog/score/physical.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/id_and_errors/guitar_instruction_error.hpp"
#include "fret-core/fretboard/fingering.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::planner_test {

// An open-position chord shape, string 0 (low E) first; -1 mutes the string.
struct OpenShape {
    std::string_view symbol;
    std::array<int, 6> frets;
};

inline constexpr OpenShape open_shapes[] = {
    {"C", {-1, 3, 2, 0, 1, 0}}, {"Am", {-1, 0, 2, 2, 1, 0}}, {"G", {3, 2, 0, 0, 0, 3}},
    {"Em", {0, 2, 2, 0, 0, 0}}, {"D", {-1, -1, 0, 2, 3, 2}}, {"Dm", {-1, -1, 0, 2, 3, 1}},
    {"A", {-1, 0, 2, 2, 2, 0}}, {"E", {0, 2, 2, 1, 0, 0}},   {"C/G", {3, 3, 2, 0, 1, 0}},
};

inline constexpr std::string_view default_progression[] = {"C", "Am", "G", "Em"};

// What a chart is made of: whole bars of one meter, chords cycling through the progression.
struct Chart {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    float tempo = 100.0f;
    std::uint64_t bars = 4;
    // Must not be zero, since chart_song divides the bar by it.
    std::uint64_t chords_per_bar = 1;
    std::uint16_t ticks_per_quarter = 480;
    std::span<const std::string_view> progression = default_progression;
    std::vector<std::uint8_t> beat_groups;  // authored grouping of every bar, may be empty
};

inline std::uint64_t bar_ticks(const Chart& c) {
    // Multiplies before dividing, in 64 bits, so short note values lose nothing early: at 480
    // ticks per quarter 4/4 gives 4 * 480 * 4 / 4 = 1920 and 6/8 gives 6 * 480 * 4 / 8 = 1440.
    return std::uint64_t{c.numerator} * c.ticks_per_quarter * 4 / c.denominator;
}

inline sequencer::Song chart_song(const Chart& c) {
    sequencer::Song song;
    song.name = "guitar chart";
    song.schema = 3;
    song.tempo = c.tempo;
    song.time_signature = {c.numerator, c.denominator};
    song.ticks_per_quarter = c.ticks_per_quarter;
    song.length_ticks = bar_ticks(c) * c.bars;
    if (!c.beat_groups.empty()) {
        // A meter point is written only for an authored grouping; otherwise the meter lives in
        // time_signature alone and the map stays empty.
        song.meter_map.push_back({c.beat_groups, 0, 0, c.numerator, c.denominator});
    }
    song.sections.push_back({"A", "A", 0, song.length_ticks, 1.0f, 10});
    const std::uint64_t slot = bar_ticks(c) / c.chords_per_bar;
    for (std::uint64_t i = 0; i < c.bars * c.chords_per_bar; ++i) {
        sequencer::ChordEvent chord;
        chord.id = fmt::format("chord-{}", i);
        chord.start_tick = i * slot;
        // The last chord takes whatever the integer division left over, so the chords cover the
        // song exactly. With one 1920-tick bar and 7 chords the slot is 274; the last chord starts
        // at 1644 and lasts 276.
        chord.length_ticks = (i + 1 == c.bars * c.chords_per_bar) ? song.length_ticks - i * slot : slot;
        chord.source = "chart";
        // A symbol that cannot be set as a chord is kept as a free label instead of failing, which
        // lets a test put such chords into a chart.
        if (!sequencer::set_chord_symbol(chord, c.progression[i % c.progression.size()])) {
            chord.symbol = std::string(c.progression[i % c.progression.size()]);
            chord.kind = sequencer::ChordKind::FreeLabel;
        }
        song.chords.push_back(std::move(chord));
    }
    return song;
}

// Compares the text exactly, so another spelling of the same chord finds nothing; open_span reads
// the null result as six muted strings.
inline const OpenShape* shape_for(std::string_view symbol) {
    for (const OpenShape& shape : open_shapes) {
        if (shape.symbol == symbol) return &shape;
    }
    return nullptr;
}

// The span of a chord played with its open shape on the setup's guitar.
inline HarmonicSpan open_span(const sequencer::Song& song, const sequencer::ChordEvent& chord,
                              const GuitarSetup& setup) {
    HarmonicSpan span;
    span.chord_id = chord.id;
    span.symbol = chord.symbol;
    span.start = chord.start_tick;
    span.end = chord.start_tick + chord.length_ticks;
    for (const auto& section : song.sections) {
        // Sections are half-open, so a chord starting on a boundary belongs to the later one. When
        // no section contains the start, as in HandRecord's songs without sections, the span's
        // section keeps its default.
        if (section.start_tick <= chord.start_tick && chord.start_tick < section.end_tick) {
            span.section = section.id;
        }
    }
    span.candidate_count = 1;
    const OpenShape* shape = shape_for(chord.symbol);
    for (std::size_t s = 0; s < 6; ++s) {
        const int f = shape != nullptr ? shape->frets[s] : -1;
        if (f < 0) continue;
        span.voicing.strings[s] = f == 0 ? fret::StringState{fret::StringKind::Open, 0}
                                         : fret::StringState{fret::StringKind::Fretted, static_cast<std::uint8_t>(f)};
        // The voicing stores the fret counted from the capo, while the pitch adds the capo on top:
        // fret 3 with capo 2 sounds 5 semitones above the string's open pitch. Muted strings were
        // skipped above and keep their default entries.
        span.pitches[s] = {1, static_cast<std::uint8_t>(setup.open_strings[s] + setup.capo + f)};
    }
    const auto facts = fret::analyze_voicing_fingering(
        span.voicing, setup.barre_allowed != 0 ? fret::BarreUse::Allowed : fret::BarreUse::Forbidden);
    // A shape that cannot be fingered under the setup's barre rule raises no error here; the span
    // just keeps its default fingering and barre.
    if (facts) {
        span.fingering = facts->assignments;
        span.barre = facts->barre;
    }
    return span;
}

// A catalogue source for a built-in style.
inline GuitarSourceRecord catalog_source(BuiltinStyle style, const GuitarSetup& setup,
                                         std::uint8_t chart_pulse = no_chart_pulse) {
    GuitarSourceRecord source;
    source.manifest = builtin_style_manifest(style);
    source.setup = setup;
    source.chart_pulse = chart_pulse;
    source.revision = 1;
    source.meter_factor = 0;
    // This helper has no way to return an error, so value() throws if the style yields no texture.
    source.texture = guitar_texture_for_style(source.manifest).value().texture;
    return source;
}

// The stroke road of a catalogue score from the source record to verified notes and gestures.
inline std::expected<GuitarPerformance, GuitarError> assemble_catalog_record(const sequencer::Song& written,
                                                                             const GuitarSourceRecord& source) {
    std::optional<ControlledLane> lane;
    // Only comping instructions of a kind other than 3 call for a controlled lane. Kind 3 alone
    // leaves the written song in use and is turned into rests further down.
    const bool controlled = std::ranges::any_of(written.playback_instructions, [](const auto& i) {
        return i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) != 3;
    });
    if (controlled) {
        auto built = build_controlled_lane(written);
        if (!built) return std::unexpected(built.error());
        lane = std::move(*built);
    }
    // Binds to the lane's own song without a copy, so the lane must stay in place until the end of
    // the function. Everything below reads this song, not the written one.
    const sequencer::Song& song = lane ? lane->song : written;
    auto lists = build_stroke_lists(song, source);
    if (!lists) return std::unexpected(lists.error());

    GuitarPerformance p;
    p.meter_points = song.meter_map;
    if (lane) p.instructions = lane->controls;
    p.sources.push_back(source);
    p.length_ticks = song.length_ticks;
    // A chart pulse decides the schema first, even when a lane exists: 3 with a pulse, otherwise 2
    // with a lane and 1 without.
    p.schema = source.chart_pulse != no_chart_pulse ? 3 : (lane ? 2 : 1);
    p.policy_revision = 2;
    p.tempo_bpm = song.tempo;
    p.numerator = song.time_signature.numerator;
    p.denominator = song.time_signature.denominator;
    p.ticks_per_quarter = song.ticks_per_quarter;
    p.admission.policy_revision = 2;
    p.admission.planning_tempo = source_planning_ceiling(source, 2);
    p.admission.loops = source.setup.loops;

    // Counts sounding chords only, because the stroke lists have no entry for an explicit
    // no-chord. For C, no-chord, G the lists used are 0 and 1; advancing on the no-chord would
    // give G the wrong list.
    std::size_t list_index = 0;
    for (const auto& chord : song.chords) {
        if (is_explicit_no_chord(chord)) {
            p.rests.push_back({chord.start_tick, chord.start_tick + chord.length_ticks, 0});
            continue;
        }
        p.spans.push_back(open_span(song, chord, source.setup));
        if (lane) (*lists)[list_index] = lane_stroke_list(*lane, chord, (*lists)[list_index]);
        ++list_index;
    }
    const auto normalized = guitar_error_from_instruction_error(
        sequencer::normalize_playback_instructions(song.playback_instructions, song.length_ticks));
    if (!normalized) return std::unexpected(normalized.error());
    for (const auto& i : *normalized) {
        if (i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) == 3) {
            // These rests carry 3 as their last value, where those from no-chord symbols carry 0,
            // so the two origins stay distinguishable.
            p.rests.push_back({i.start_tick, i.end_tick, 3});
        }
    }
    auto layout = layout_physical_strokes(p, *lists);
    if (!layout) return std::unexpected(layout.error());
    p.admission.omissions = layout->omissions;
    if (auto written_notes = write_notes_and_touch(p, layout->strokes, lane ? &*lists : nullptr); !written_notes) {
        return std::unexpected(written_notes.error());
    }
    if (lane) {
        // The lane's song has chord ids of its own, and this maps them back to the written song's.
        // It runs once, after the notes are written and before verification, so the verified
        // record already has its final ids; at() throws on an id the lane did not record.
        const auto origin = [&](std::string& id) { id = lane->chord_origin.at(id); };
        for (auto& span : p.spans) origin(span.chord_id);
        for (auto& note : p.notes) origin(note.chord_id);
        for (auto& omission : p.admission.omissions) origin(omission.chord_id);
    }
    auto admission = verify_guitar_admission(p);
    if (!admission) return std::unexpected(admission.error());
    // Replaces the provisional admission filled in above. It has to be stored before the second
    // check, which takes the whole record with its admission in place.
    p.admission = std::move(*admission);
    if (auto again = reverify_guitar_admission(p); !again) return std::unexpected(again.error());
    return p;
}

// A bare source record with a catalogue recipe (or none), texture code and playing mode.
inline GuitarSourceRecord source_for(std::optional<BuiltinStyle> recipe, std::uint8_t texture, std::uint8_t mode) {
    GuitarSourceRecord source;
    source.manifest.engine.catalogRecipe = recipe;
    source.texture = texture;
    source.setup.playing_mode = mode;
    return source;
}

// An admitted pick on open strings, for the layout and the notes stage.
inline PhysicalStroke physical_stroke(std::uint64_t onset, std::vector<std::uint8_t> strings, std::uint64_t limit) {
    PhysicalStroke s;
    s.onset = onset;
    for (std::uint8_t k : strings) s.strings.push_back({k, 0});
    s.limit = limit;
    return s;
}

// The standard catalogue setup with a playing mode and seed.
inline GuitarSetup standard_setup(std::uint8_t playing_mode, std::uint64_t seed = 7) {
    GuitarSetup setup;
    setup.playing_mode = playing_mode;
    setup.seed = seed;
    return setup;
}

// A hand-made catalogue record of single-string picks (playing mode 5 admits a lone lowest string
// as a chord's entry) on open shapes, at a planning tempo of the style's maximum.
struct HandRecord {
    GuitarPerformance p;

    explicit HandRecord(float maximum_bpm, std::uint16_t ticks_per_quarter = 480) {
        GuitarSetup setup = planner_test::standard_setup(5);
        setup.recovery_ms = 25;
        setup.recovery_ms_per_string = 1;
        GuitarSourceRecord source = planner_test::catalog_source(BuiltinStyle::Funk, setup);
        // The min keeps the lower tempo from exceeding the maximum: a maximum of 50 gives 50, 50,
        // 50, and 120 gives 60, 120, 120.
        source.manifest.tempo = {std::min(60.0f, maximum_bpm), maximum_bpm, maximum_bpm};
        p.sources.push_back(source);
        p.tempo_bpm = maximum_bpm;
        p.ticks_per_quarter = ticks_per_quarter;
        // Sixteen quarter notes, or 7680 ticks at the default 480.
        p.length_ticks = 4 * 4 * std::uint64_t{ticks_per_quarter};
        p.admission.planning_tempo = maximum_bpm;
        p.admission.loops = 0;
        p.schema = 1;
    }

    // Converts at the planning tempo, so a test can state limits in milliseconds and get the same
    // ticks that pick uses for its sweep.
    std::uint64_t ticks(double ms) const {
        return guitar_ms_to_ticks(ms, p.admission.planning_tempo, p.ticks_per_quarter);
    }

    // Ids follow the order of calls, "chord-0" first, and a span's position is the number pick
    // expects. The end must not lie before the start, as the length is an unsigned difference.
    void span(std::string_view symbol, std::uint64_t start, std::uint64_t end) {
        sequencer::Song song;
        sequencer::ChordEvent chord;
        chord.id = fmt::format("chord-{}", p.spans.size());
        chord.symbol = std::string(symbol);
        chord.start_tick = start;
        chord.length_ticks = end - start;
        p.spans.push_back(planner_test::open_span(song, chord, p.sources[0].setup));
    }

    // One pick on `strings` (sweep order) of span `s`, each note ringing `gate` ticks.
    void pick(std::uint64_t s, std::uint64_t attack, std::vector<std::uint8_t> strings, std::uint64_t gate,
              std::uint8_t upstroke = 0) {
        GuitarGesture g;
        // Gesture and note numbers equal their positions in p's vectors, so they are read before
        // the push and nothing may be removed or reordered later.
        g.index = p.gestures.size();
        g.span = s;
        g.attack = attack;
        g.upstroke = upstroke;
        std::uint64_t onset = attack;
        for (std::size_t i = 0; i < strings.size(); ++i) {
            // The sweep takes 6 ms per string crossed, in either direction. Strings 0, 2, 3 sound
            // at the attack, about 12 ms later and about 18 ms later.
            if (i > 0) onset += ticks(6.0 * std::abs(int{strings[i]} - int{strings[i - 1]}));
            GuitarNote n;
            const HarmonicSpan& sp = p.spans[s];
            n.chord_id = sp.chord_id;
            n.id = n.origin = p.notes.size();
            n.onset = onset;
            // The gate counts from the note's own onset, so later strings of a sweep also end
            // later.
            n.gate_end = onset + gate;
            n.gesture = g.index;
            n.span = s;
            n.upstroke = upstroke;
            n.string = strings[i];
            n.fret = sp.voicing.strings[strings[i]].fret;
            n.pitch = sp.pitches[strings[i]].pitch;
            n.velocity = 80;
            g.notes.push_back(n.id);
            p.notes.push_back(n);
        }
        g.sweep_end = onset;
        p.gestures.push_back(g);
    }

    // Empty text means the record passed. The admission that verification returns is dropped, so p
    // stays as the test built it and can be extended and checked again.
    std::string verify_text() const {
        const auto result = verify_guitar_admission(p);
        return result ? std::string() : format_guitar_error(result.error());
    }
};

}  // namespace tarvel::arranger::planner_test
