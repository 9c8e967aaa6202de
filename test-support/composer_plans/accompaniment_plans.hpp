#pragma once
// Small accompaniment plans for the plan, adapter and rhythm-control tests: a plain drums-and-bass
// plan over a four-bar 4/4 timeline, and a plan laid out over the sections of a song, each of which
// passes plan validation as built.

#include <cstdint>
#include <string>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::test_plans {

inline constexpr std::uint64_t bar = 3840;  // 4/4 at 960 ticks per quarter

inline BassEvent bass_note(std::uint64_t start, std::uint64_t duration, std::uint8_t pitch = 36) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    return event;
}

inline DrumHit drum_hit(std::uint64_t start, DrumKind kind, std::uint64_t duration = 120) {
    DrumHit hit;
    hit.start = start;
    hit.duration = duration;
    hit.kind = kind;
    return hit;
}

// Schema 1, 120 BPM, 4/4, 960 ticks per quarter, four bars, one bass note and one kick.
inline AccompanimentPlan plain_plan() {
    AccompanimentPlan plan;
    plan.length_ticks = 4 * bar;
    plan.bass.push_back(bass_note(0, 960));
    plan.drums.push_back(drum_hit(0, DrumKind::Kick));
    return plan;
}

// The arrangement of a built-in style for one section.
inline SectionArrangement builtin_arrangement(std::string style_id = "rock") {
    SectionArrangement arrangement;
    arrangement.style_id = style_id;
    if (auto manifest = lookup_style(global_style_registry(), style_id)) {
        arrangement.captured_manifest = manifest->get();
    }
    return arrangement;
}

// A plan whose occurrences play the given sections (key, bars) once each, in order, with the
// rock arrangement for each and one bass note and kick at each occurrence's start.
inline AccompanimentPlan sectioned_plan(const std::vector<std::pair<std::string, std::uint64_t>>& sections) {
    AccompanimentPlan plan;
    plan.schema_version = 2;
    std::uint64_t at = 0;
    for (const auto& [key, bars] : sections) {
        const std::uint64_t length = bars * bar;
        plan.occurrences.push_back(SectionOccurrence{key + "-1", key, at, at + length, at, at + length, 0});
        plan.sections.emplace(key, builtin_arrangement());
        plan.bass.push_back(bass_note(at, 960));
        plan.drums.push_back(drum_hit(at, DrumKind::Kick));
        at += length;
    }
    plan.length_ticks = at;
    return plan;
}

}  // namespace tarvel::arranger::test_plans

namespace tarvel::arranger::test_plans {

// The product's default chart "G | D/F# | Em C | D" at 106 BPM, repeated to `bars` bars, in one
// section.
inline sequencer::Song default_chart_song(std::uint64_t bars = 4, float tempo = 106.0f) {
    struct Slot {
        const char* symbol;
        std::uint64_t start;  // in quarter notes within the four-bar phrase
        std::uint64_t length;
    };
    constexpr Slot phrase[] = {{"G", 0, 4}, {"D/F#", 4, 4}, {"Em", 8, 2}, {"C", 10, 2}, {"D", 12, 4}};
    sequencer::Song song;
    song.name = "default chart";
    song.tempo = tempo;
    song.length_ticks = bars * bar;
    song.sections.push_back(
        sequencer::Section{.id = "A", .label = "A", .start_tick = 0, .end_tick = song.length_ticks});
    for (std::uint64_t first = 0; first < bars; first += 4) {
        for (const Slot& slot : phrase) {
            const std::uint64_t start = first * bar + slot.start * 960;
            if (start >= song.length_ticks) break;
            sequencer::ChordEvent chord;
            chord.id = "chord-" + std::to_string(song.chords.size() + 1);
            (void)sequencer::set_chord_symbol(chord, slot.symbol);
            chord.start_tick = start;
            chord.length_ticks = std::min(slot.length * 960, song.length_ticks - start);
            song.chords.push_back(chord);
        }
    }
    return song;
}

}  // namespace tarvel::arranger::test_plans
