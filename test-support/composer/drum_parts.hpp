#pragma once
// Drum strokes and parts for the composer's tests, and small songs for the drum playability tests.

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "arranger-core/records/drum_hit.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger::drum_testing {

// A 4/4 song at 960 ticks per quarter, `bars` bars long.
inline sequencer::Song drum_test_song(std::uint64_t bars = 4, float tempo = 120.0f) {
    sequencer::Song song;
    song.name = "drums";
    song.tempo = tempo;
    song.length_ticks = bars * 3840;
    return song;
}

// A stroke of `kind` at `start`, 7 ticks long to mark the hits a test put there.
inline DrumHit make_hit(std::uint64_t start, DrumKind kind, std::uint8_t velocity = 100, std::uint8_t accent = 0,
                        std::uint8_t articulation = 0) {
    DrumHit hit;
    hit.start = start;
    hit.duration = 7;  // marks hits that the test put there
    hit.kind = kind;
    hit.velocity = velocity;
    hit.accent = accent;
    hit.articulation = articulation;
    return hit;
}

// A loud stroke (required wherever it lies) of `kind` at `start`.
inline DrumHit loud_hit(DrumKind kind, std::uint64_t start, std::uint64_t duration = 10) {
    DrumHit hit = make_hit(start, kind);
    hit.duration = duration;
    return hit;
}

// A soft ghost stroke (optional off the bar line) of `kind` at `start`.
inline DrumHit ghost_hit(DrumKind kind, std::uint64_t start, std::uint8_t velocity = 40) {
    DrumHit hit = loud_hit(kind, start);
    hit.articulation = drum_articulation::ghost;
    hit.velocity = velocity;
    return hit;
}

// A busy rock groove in part order: closed hi-hat sixteenths, kick, backbeat snare, ghost snares,
// a drag ghost too close behind the last backbeat for either hand (so it is left out), a tom fill
// (loud and soft fill strokes) in every fourth bar and a crash after each fill.
inline std::vector<DrumHit> dense_drum_groove(std::uint64_t bars) {
    constexpr std::uint64_t sixteenth = 240;
    std::vector<DrumHit> hits;
    for (std::uint64_t bar = 0; bar < bars; ++bar) {
        const std::uint64_t base = bar * 3840;
        const bool fill_bar = bar % 4 == 3;
        if (bar % 4 == 0 && bar > 0) hits.push_back(loud_hit(DrumKind::Crash, base));
        for (std::uint64_t step = 0; step < 16; ++step) {
            const std::uint64_t tick = base + step * sixteenth;
            if (fill_bar && step >= 8) {
                constexpr DrumKind toms[] = {DrumKind::HighTom, DrumKind::MidTom, DrumKind::LowTom};
                DrumHit tom = loud_hit(toms[(step / 2) % 3], tick);
                tom.fill = 1;
                if (step % 2 == 1) tom.velocity = 50;
                hits.push_back(tom);
            } else {
                DrumHit hat = loud_hit(DrumKind::ClosedHiHat, tick);
                hat.velocity = step % 2 == 0 ? 80 : 58;
                hits.push_back(hat);
            }
            if (step == 0 || step == 8 || (step == 10 && bar % 2 == 0)) {
                hits.push_back(loud_hit(DrumKind::Kick, tick));
            }
            if (step == 4 || step == 12) hits.push_back(loud_hit(DrumKind::Snare, tick));
            if (step == 7 || step == 14) hits.push_back(ghost_hit(DrumKind::Snare, tick, 35));
            if (step == 12) hits.push_back(ghost_hit(DrumKind::Snare, tick + 60, 30));
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const DrumHit& a, const DrumHit& b) {
        return std::tuple(a.start, a.kind) < std::tuple(b.start, b.kind);
    });
    return hits;
}

}  // namespace tarvel::arranger::drum_testing
