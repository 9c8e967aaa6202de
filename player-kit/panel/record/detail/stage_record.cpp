/*
 * Answers which note sounds at the playhead. The public queries each supply a filter, and one
 * shared backward scan applies it to the score's events, which must be sorted by start. The
 * playhead tick comes from the record's position and rule, so the queries agree on the moment they
 * describe.
 */
#include "player-kit/panel/record/stage_record.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

namespace tarvel::player_kit {
namespace {

// Only the first `count` pitches are real; the rest are zero and would match pitch 0 if they were
// read.
struct DrumGroup {
    std::uint8_t code;
    std::array<std::uint8_t, 4> pitches;
    std::uint8_t count;
};
// The drums of the kit and the pitches that sound each of them.
constexpr DrumGroup drum_groups[] = {
    {36, {35, 36}, 2}, {38, {37, 38, 39, 40}, 4}, {42, {42, 44, 46}, 3}, {45, {41, 43, 45}, 3},
    {47, {47, 48}, 2}, {49, {49, 52, 55, 57}, 4}, {50, {50}, 1},         {51, {51, 53, 59}, 3},
};

// Bounds the work of one query. Events that fail the test count too, so a long note behind 64
// later starts is not found.
constexpr std::size_t scan_limit = 64;

// Scans back from the playhead for the first event passing `test` that still sounds there.
template <class Test>
const player::NoteEvent* sounding_event(const StageRecord& record, Test test) {
    if (!record.score) return nullptr;
    const player::PreparedScore& score = *record.score;
    std::uint64_t t = stage_playhead_tick(record);
    // A fifth of a beat, 96 ticks at 480 per beat. A stopped playhead also looks this far ahead,
    // so parking just before a note still finds it.
    std::uint64_t tolerance = score.ticks_per_beat / 5;
    std::uint64_t reach = record.playing ? t : t + tolerance;
    // Finds the first event that starts after `reach`; the ones before it have already begun or
    // lie within the tolerance.
    auto end = std::upper_bound(score.events.begin(), score.events.end(), reach,
                                [](std::uint64_t tick, const player::NoteEvent& e) { return tick < e.start; });
    std::size_t scanned = 0;
    for (auto it = end; it != score.events.begin() && scanned < scan_limit; ++scanned) {
        const player::NoteEvent& e = *--it;
        if (!test(e)) continue;
        // Short hits are held for at least the tolerance: one from 480 to 504 counts until 576, so
        // it still sounds at 528.
        std::uint64_t until = std::max(e.end, e.start + tolerance);
        // A fretted note of a string part stops where the hand lets go, but only while it plays.
        if (record.playing && e.fret) until = e.released_end && *e.released_end <= e.end ? *e.released_end : e.end;
        // The result points into the score's own events and is valid only while that score lives.
        if (t < until) return &e;
    }
    return nullptr;
}

}  // namespace

std::uint64_t stage_playhead_tick(const StageRecord& record) {
    return record.score ? playhead_tick(*record.score, record.position, record.playhead_rule) : 0;
}

bool drum_group_holds(std::uint8_t drum_code, std::uint8_t pitch) {
    for (const DrumGroup& g : drum_groups) {
        if (g.code != drum_code) continue;
        std::span<const std::uint8_t> pitches(g.pitches.data(), g.count);
        return std::find(pitches.begin(), pitches.end(), pitch) != pitches.end();
    }
    return false;
}

const player::NoteEvent* sounding_event_for_drum(const StageRecord& record, std::optional<std::uint8_t> drum_code) {
    return sounding_event(
        record, [&](const player::NoteEvent& e) { return !drum_code || drum_group_holds(*drum_code, e.note); });
}

const player::NoteEvent* sounding_event_of_pitch(const StageRecord& record, std::uint8_t pitch) {
    return sounding_event(record, [&](const player::NoteEvent& e) { return e.note == pitch; });
}

const player::NoteEvent* sounding_event_on_string(const StageRecord& record, std::uint8_t string) {
    return sounding_event(record, [&](const player::NoteEvent& e) { return e.voice == string; });
}

const player::NoteEvent* sounding_unplaced_event(const StageRecord& record) {
    return sounding_event(record, [](const player::NoteEvent& e) { return !e.fret.has_value(); });
}

std::string note_name(std::uint8_t pitch) {
    static constexpr const char* names[12] = {"C",       "C\u266F", "D",       "E\u266D", "E",       "F",
                                              "F\u266F", "G",       "A\u266D", "A",       "B\u266D", "B"};
    // The pitch is promoted to int before the subtraction, so pitches below 12 give octave -1
    // rather than wrapping.
    return fmt::format("{}{}", names[pitch % 12], pitch / 12 - 1);
}

}  // namespace tarvel::player_kit
