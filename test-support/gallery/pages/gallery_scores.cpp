/*
 * Makes short fixed scores, one note list per role, and fits them into a common frame of four
 * beats with two chord spans. gallery_score picks the list, lets finalize_score complete or reject
 * the score while it can still be changed, and returns it as a shared constant. Drums get the
 * frame without notes.
 */
#include "test-support/gallery/pages/gallery_scores.hpp"

#include <array>

#include "base-core/invariant.hpp"

namespace tarvel::player_kit::gallery {
namespace {

// The piano and guitar notes use plain tick numbers that rely on this value: 960 is two beats.
constexpr std::uint16_t tpb = 480;

player::NoteEvent note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch, std::uint8_t voice,
                       std::optional<std::uint8_t> fret, std::uint8_t velocity = 96) {
    player::NoteEvent e;
    e.start = start;
    e.end = end;
    e.note = pitch;
    e.voice = voice;
    e.fret = fret;
    e.velocity = velocity;
    return e;
}

std::vector<player::NoteEvent> piano_notes() {
    return {note(0, 960, 48, 0, {}),    note(0, 960, 60, 1, {}),    note(0, 960, 64, 1, {}),   note(0, 960, 67, 1, {}),
            note(960, 1920, 43, 0, {}), note(960, 1920, 59, 1, {}), note(960, 1920, 62, 1, {})};
}

std::vector<player::NoteEvent> bass_notes() {
    // string, fret: open pitches 28, 33, 38, 43
    const std::array<std::array<std::uint8_t, 2>, 8> line{
        {{0, 3}, {0, 3}, {1, 2}, {1, 5}, {0, 5}, {1, 0}, {2, 2}, {3, 12}}};
    constexpr std::array<std::uint8_t, 4> open{28, 33, 38, 43};
    std::vector<player::NoteEvent> notes;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto [string, fret] = line[i];
        // Half a beat per note: the last, i = 7, runs from 1680 to 1920, the end of the score, at
        // pitch 43 + 12 = 55.
        const std::uint64_t start = i * tpb / 2;
        player::NoteEvent e = note(start, start + tpb / 2, static_cast<std::uint8_t>(open[string] + fret), string, fret,
                                   i % 4 == 3 ? 48 : 100);
        // Only the first note carries a released_end, 120, halfway to its end at 240.
        if (i == 0) e.released_end = start + tpb / 4;
        notes.push_back(e);
    }
    return notes;
}

std::vector<player::NoteEvent> guitar_notes() {
    constexpr std::array<std::uint8_t, 6> open{40, 45, 50, 55, 59, 64};
    constexpr std::array<std::uint8_t, 6> frets{3, 2, 0, 0, 0, 3};
    std::vector<player::NoteEvent> notes;
    for (std::uint8_t s = 0; s < 6; ++s) {
        // Starts lie 10 ticks apart, 0 to 50, while all six notes end at 960; the first has pitch
        // 40 + 3 = 43.
        notes.push_back(note(s * 10u, 960, static_cast<std::uint8_t>(open[s] + frets[s]), s, frets[s]));
    }
    return notes;
}

}  // namespace

std::shared_ptr<const player::PreparedScore> gallery_score(player::PartRole role) {
    player::PreparedScore score;
    score.part = static_cast<std::uint8_t>(role);
    score.ticks_per_beat = tpb;
    score.length_ticks = 4 * tpb;
    score.tempo_bpm = 106.0f;
    score.segments = {{"G", 0, 2 * tpb}, {"Em", 2 * tpb, 4 * tpb}};
    switch (role) {
        case player::PartRole::Keys:
            score.events = piano_notes();
            break;
        case player::PartRole::Bass:
            score.events = bass_notes();
            break;
        case player::PartRole::Guitar: {
            score.events = guitar_notes();
            // The grip spans all 1920 ticks, longer than the notes. Strings that guitar_notes
            // plays with fret 0 are empty here, and the open pitches repeat its table, so change
            // both together.
            player::GripEntry grip{
                0, 4 * tpb, {3, 2, std::nullopt, std::nullopt, std::nullopt, 3}, {40, 45, 50, 55, 59, 64}};
            score.grips.push_back(grip);
            break;
        }
        case player::PartRole::Drums:
            break;
    }
    if (auto done = player::finalize_score(score); !done) base::invariant_failure(done.error());
    return std::make_shared<const player::PreparedScore>(std::move(score));
}

}  // namespace tarvel::player_kit::gallery
