/*
 * Checks the bass and drum touches through their public functions, mostly with tables of cases
 * that sit on either side of a threshold. Small builders make a note or a hit, each case runs one
 * call on a fresh list, and the resulting velocity, length, accent and articulation are compared
 * with worked values. The tick values assume 120 BPM and 960 ticks per quarter, or 1.92 ticks per
 * millisecond, except where a case sets its own tempo. A change to an offset, a ratio or a window
 * in the code under test therefore needs new numbers here.
 */
#include "arranger-core/generate/engine/touch.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::chord_song;

// Leaves accent, articulation, role and kind at the defaults of BassEvent. The cases that expect
// Finger and accent 0 on an untouched note rely on those defaults.
BassEvent note(std::uint64_t start, std::uint64_t duration, std::uint8_t velocity = 100) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = 40;
    event.velocity = velocity;
    return event;
}

// The window is 0.028 s turned into ticks and rounded to the nearest: at 120 BPM, 1920 ticks a
// second give 53.76. The cases cover rounding up and rounding down, and a negative tempo has to
// give 0 instead of a wrapped unsigned value.
TEST(TouchWindow, IsTwentyEightMillisecondsAtTheSongTempo) {
    struct Case {
        float tempo;
        std::uint16_t ticks_per_quarter;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {120.0f, 960, 54},   // 53.76
        {60.0f, 96, 3},      // 2.688
        {320.0f, 960, 143},  // 143.36
        {-10.0f, 960, 0},
    };
    for (const auto& c : cases) {
        auto song = chord_song(3840, {});
        song.tempo = c.tempo;
        song.ticks_per_quarter = c.ticks_per_quarter;
        EXPECT_EQ(touch_window_ticks(song), c.expected) << c.tempo;
    }
}

TEST(FretShiftTicks, RoundsAShiftUpAndNeedsTheShiftMark) {
    const auto song = chord_song(3840, {});
    struct Case {
        std::uint16_t ms_per_fret;
        TouchFretPosition from;
        TouchFretPosition to;
        std::uint64_t expected;
    };
    // Each position is a fret followed by its shift mark. At 1.92 ticks per millisecond, one fret
    // at 7 ms is 13.44 ticks and seven frets at 10 ms are 134.4; both go up to the next whole
    // tick. The third case spans six frets and still gives 0, since the mark on the starting
    // position is missing.
    const Case cases[] = {
        {7, {3, 1}, {4, 0}, 14},    // 13.44 rounded up
        {7, {4, 1}, {3, 0}, 14},    // either direction
        {7, {3, 0}, {9, 0}, 0},     // no shift mark
        {7, {5, 1}, {5, 0}, 0},     // same fret
        {10, {1, 1}, {8, 0}, 135},  // 134.4
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fret_shift_ticks(song, c.ms_per_fret, c.from, c.to), c.expected)
            << int{c.from.fret} << "->" << int{c.to.fret};
    }
}

// Both edges of the window are tested on both sides of the kick, because the code rejects them
// differently. A note at 1055 searches from 1001 and finds no onset at all, while a note at 945
// finds the kick but measures 55 ticks to it. Softened notes drop by 12 and keep three fifths of
// their length, so 100 becomes 88 and 500 becomes 300.
TEST(BassTouchLock, AccentsNotesOnADrumOnsetAndSoftensTheRest) {
    const auto song = chord_song(7680, {{"C", 0, 7680}});
    struct Case {
        const char* name;
        std::uint64_t start;
        std::uint8_t velocity;
        std::uint8_t expected_velocity;
        std::uint8_t expected_accent;
        std::uint64_t expected_duration;
    };
    // The kick sits at 1000; the window at 120 BPM is 54 ticks.
    const Case cases[] = {
        {"54 after", 1054, 100, 111, 1, 500},           {"55 after", 1055, 100, 88, 0, 300},
        {"54 before", 946, 100, 111, 1, 500},           {"55 before", 945, 100, 88, 0, 300},
        {"loud note tops out", 1000, 116, 127, 1, 500}, {"soft note bottoms out", 3000, 13, 1, 0, 300},
        {"no onset after it", 5000, 100, 88, 0, 300},
    };
    for (const auto& c : cases) {
        std::vector<BassEvent> events = {note(c.start, 500, c.velocity)};
        const std::vector<std::uint64_t> kicks = {1000};
        apply_event_touch(song, 0, events, kicks, bass_touch_lock_to_drums, std::nullopt);
        EXPECT_EQ(events[0].velocity, c.expected_velocity) << c.name;
        EXPECT_EQ(events[0].accent, c.expected_accent) << c.name;
        EXPECT_EQ(events[0].duration_ticks, c.expected_duration) << c.name;
    }
}

// Thirty onsets take the branch for lists above 20, and the descending order makes the bisection
// depend on the sort. The first note starts at 6750, 30 ticks after the onset at 6720. The second,
// at 7200, is 480 ticks from its nearest onsets and is cut from 400 to 240.
TEST(BassTouchLock, FindsTheOnsetInALongUnsortedReferenceList) {
    const auto song = chord_song(3840 * 8, {{"C", 0, 3840 * 8}});
    std::vector<std::uint64_t> onsets;
    for (std::uint64_t i = 30; i > 0; --i) onsets.push_back(i * 960);  // descending, above 20
    std::vector<BassEvent> events = {note(960 * 7 + 30, 400), note(960 * 7 + 480, 400)};
    apply_event_touch(song, 0, events, onsets, bass_touch_lock_to_drums, std::nullopt);
    EXPECT_EQ(events[0].accent, 1);
    EXPECT_EQ(events[0].velocity, 111);
    EXPECT_EQ(events[1].accent, 0);
    EXPECT_EQ(events[1].duration_ticks, 240u);
}

// At 960 ticks per quarter the cap is 1920 / 5 = 384. A note of 1000 would be 600 by the
// three-fifths rule and is cut to 384, while a note of 100 stays under the cap at 60.
TEST(BassTouchShort, CutsNotesToAFifthOfAHalfNoteAtMost) {
    const auto song = chord_song(7680, {{"C", 0, 7680}});
    struct Case {
        const char* name;
        std::uint64_t duration;
        std::uint8_t accent;
        std::uint8_t velocity;
        BassArticulation articulation;
        std::uint64_t expected_duration;
        std::uint8_t expected_velocity;
        BassArticulation expected_articulation;
    };
    // Velocity moves by -8, or by +4 on an accented note, so 9 lands exactly on the floor of 1 and
    // 125 overshoots to 129 and is held at 127. Pick is the one articulation that is not turned
    // into PalmMute.
    const Case cases[] = {
        {"one tick stays", 1, 0, 100, BassArticulation::Finger, 1, 92, BassArticulation::PalmMute},
        {"three fifths", 100, 0, 100, BassArticulation::Finger, 60, 92, BassArticulation::PalmMute},
        {"capped at 2/5 quarter", 1000, 0, 100, BassArticulation::Slap, 384, 92, BassArticulation::PalmMute},
        {"accent is louder", 100, 1, 100, BassArticulation::Finger, 60, 104, BassArticulation::PalmMute},
        {"pick stays pick", 100, 0, 100, BassArticulation::Pick, 60, 92, BassArticulation::Pick},
        {"floor at 1", 100, 0, 9, BassArticulation::Finger, 60, 1, BassArticulation::PalmMute},
        {"ceiling at 127", 100, 1, 125, BassArticulation::Finger, 60, 127, BassArticulation::PalmMute},
    };
    for (const auto& c : cases) {
        // Accent and articulation are set after note() builds the event, since the builder takes
        // neither.
        auto event = note(0, c.duration, c.velocity);
        event.accent = c.accent;
        event.articulation = c.articulation;
        std::vector<BassEvent> events = {event};
        apply_event_touch(song, 0, events, {}, bass_touch_short, std::nullopt);
        EXPECT_EQ(events[0].duration_ticks, c.expected_duration) << c.name;
        EXPECT_EQ(events[0].velocity, c.expected_velocity) << c.name;
        EXPECT_EQ(events[0].articulation, c.expected_articulation) << c.name;
    }
}

TEST(BassTouch, LeavesGhostsUnpitchedNotesAndModeZeroAlone) {
    const auto song = chord_song(7680, {{"C", 0, 7680}});
    auto ghost_role = note(0, 300);
    ghost_role.role = BassNoteRole::GhostNote;
    auto ghost_articulation = note(960, 300);
    ghost_articulation.articulation = BassArticulation::Ghost;
    auto unpitched = note(1920, 300);
    unpitched.kind = bass_kind_unpitched;
    const std::vector<BassEvent> before = {ghost_role, ghost_articulation, unpitched, note(2880, 300)};
    // Whole events are compared, so a change to any compared field would fail. The fourth note is
    // left out of this loop because the first two modes do change it: with no onsets, the drum
    // lock takes it from velocity 100 to 88.
    for (const std::uint8_t mode : {bass_touch_lock_to_drums, bass_touch_short, bass_touch_legato}) {
        auto events = before;
        apply_event_touch(song, 0, events, {}, mode, std::nullopt);
        EXPECT_EQ(events[0], before[0]) << int{mode};
        EXPECT_EQ(events[1], before[1]) << int{mode};
        EXPECT_EQ(events[2], before[2]) << int{mode};
    }
    auto events = before;
    // Here the ordinary fourth note is checked too, which shows that it is the mode, not the kind
    // of note, that leaves the list alone.
    apply_event_touch(song, 0, events, {}, bass_touch_none, std::nullopt);
    EXPECT_EQ(events, before);
}

// The first note starts at 0, so its distance to the next equals next_start. Joined notes reach 97
// percent of that, rounded down: 960 gives 931 and 1060 gives 1028. Each lose 7 velocity.
TEST(BassTouchLegato, JoinsNotesInsideTheirChordAndSection) {
    struct Case {
        const char* name;
        std::uint64_t chord_end;    // the first chord; a second one follows up to 7680
        std::uint64_t section_end;  // the first section; a second one follows
        std::uint64_t first_duration;
        std::uint64_t next_start;
        std::uint64_t expected_duration;
        BassArticulation expected_articulation;
        std::uint8_t expected_velocity;
    };
    // The limits are tested from both sides. A chord ending at 960 still lets a note at 960 join,
    // while an end at 900 blocks it. A rest of 1060 - 100 = 960 ticks is closed, but one of 1200 -
    // 100 = 1100 exceeds a quarter. In the last case the note already overlaps the next one and
    // keeps its 1000 ticks.
    const Case cases[] = {
        {"joined", 3840, 7680, 800, 960, 931, BassArticulation::Legato, 93},
        {"next on the chord end", 960, 7680, 800, 960, 931, BassArticulation::Legato, 93},
        {"across a chord end", 900, 7680, 800, 960, 800, BassArticulation::Finger, 100},
        {"across a section end", 3840, 900, 800, 960, 800, BassArticulation::Finger, 100},
        {"gap over a quarter", 3840, 7680, 100, 1200, 100, BassArticulation::Finger, 100},
        {"gap of a quarter", 3840, 7680, 100, 1060, 1028, BassArticulation::Legato, 93},
        {"never shortens", 3840, 7680, 1000, 960, 1000, BassArticulation::Legato, 93},
    };
    for (const auto& c : cases) {
        auto song = chord_song(7680, {{"C", 0, c.chord_end}, {"G", c.chord_end, 7680 - c.chord_end}});
        // Replaces the sections so that their boundary can differ from the chord boundary; each
        // then blocks a join on its own.
        song.sections = {{"section-a", "A", 0, c.section_end, 1.0f, 10},
                         {"section-b", "B", c.section_end, 7680, 1.0f, 10}};
        std::vector<BassEvent> events = {note(0, c.first_duration), note(c.next_start, 300)};
        apply_event_touch(song, 0, events, {}, bass_touch_legato, std::nullopt);
        EXPECT_EQ(events[0].duration_ticks, c.expected_duration) << c.name;
        EXPECT_EQ(events[0].articulation, c.expected_articulation) << c.name;
        EXPECT_EQ(events[0].velocity, c.expected_velocity) << c.name;
    }
}

// Both allowances lie below the usual 931 ticks, so the hand shift decides the length here. The
// threshold for Legato is 864, which falls between 865 and 852. A picked note is lengthened in the
// same way but keeps its articulation.
TEST(BassTouchLegato, LeavesTimeForAHandShiftAndKeepsPickedNotes) {
    const auto song = chord_song(7680, {{"C", 0, 7680}});
    struct Case {
        const char* name;
        std::uint8_t to_fret;
        BassArticulation articulation;
        std::uint64_t expected_duration;
        BassArticulation expected_articulation;
    };
    // Target 960; 7 ms per fret from fret 1. Seven frets take 95 ticks (allowance 865, still at
    // least nine tenths), eight frets 108 ticks (allowance 852, no longer legato).
    const Case cases[] = {
        {"short shift", 8, BassArticulation::Finger, 865, BassArticulation::Legato},
        {"long shift", 9, BassArticulation::Finger, 852, BassArticulation::Finger},
        {"picked", 8, BassArticulation::Pick, 865, BassArticulation::Pick},
    };
    for (const auto& c : cases) {
        auto first = note(0, 800);
        first.articulation = c.articulation;
        std::vector<BassEvent> events = {first, note(960, 300)};
        // One position per note, then the milliseconds per fret. Only the first position carries
        // the shift mark, as the time is charged to the note being left.
        const TouchFretboard fretboard{{{1, 1}, {c.to_fret, 0}}, 7};
        apply_event_touch(song, 0, events, {}, bass_touch_legato, fretboard);
        EXPECT_EQ(events[0].duration_ticks, c.expected_duration) << c.name;
        EXPECT_EQ(events[0].articulation, c.expected_articulation) << c.name;
    }
}

// The second pair proves that the offset is used: looked up at song tick 0, the first chord would
// end at 1920 and a note at 1000 would join with 970 ticks. With the offset the limit is 960, so
// the first note stays at 800.
TEST(BassTouchLegato, LooksChordsUpAtTheLineOffset) {
    // The line starts 960 ticks into the song: its tick 0 is song tick 960, so the first chord
    // ends at line tick 960.
    const auto song = chord_song(7680, {{"C", 0, 1920}, {"G", 1920, 5760}});
    std::vector<BassEvent> joined = {note(0, 800), note(960, 300)};
    apply_event_touch(song, 960, joined, {}, bass_touch_legato, std::nullopt);
    EXPECT_EQ(joined[0].duration_ticks, 931u);

    std::vector<BassEvent> apart = {note(0, 800), note(1000, 300)};
    apply_event_touch(song, 960, apart, {}, bass_touch_legato, std::nullopt);
    EXPECT_EQ(apart[0].duration_ticks, 800u);
}

DrumHit hit(DrumKind kind, std::uint8_t velocity, std::uint8_t articulation = drum_articulation::plain) {
    DrumHit result;
    result.start = 0;
    result.kind = kind;
    result.velocity = velocity;
    result.articulation = articulation;
    return result;
}

// Takes the hit by value and returns the changed copy, so calls can be nested inside the case
// tables.
DrumHit with_flags(DrumHit value, std::uint8_t accent, std::uint8_t fill) {
    value.accent = accent;
    value.fill = fill;
    return value;
}

// The leading digit of each case name is the touch mode. The table pairs every offset with its
// exceptions: ghost and fill snares, accented hats, and choked hits, which are skipped altogether.
TEST(DrumTouch, ShapesHitsByKindForEachMode) {
    using drum_articulation::accent;
    using drum_articulation::choke;
    using drum_articulation::ghost;
    using drum_articulation::plain;
    using drum_articulation::side_stick_alt;
    struct Case {
        const char* name;
        std::uint8_t mode;
        DrumHit hit;
        std::uint8_t expected_velocity;
        std::uint8_t expected_articulation;
        std::uint8_t expected_accent;
    };
    // Ghost snares in mode 1 are held in 24..44, so 100 falls to 44 and 10 rises to 24. The limits
    // of the velocity range are reached by 9 - 8 = 1 and by 120 + 15 = 135, held at 127. The pedal
    // hat in mode 3 shows that only the closed and open hats count as hi-hats.
    const Case cases[] = {
        {"1 loud ghost snare", 1, hit(DrumKind::Snare, 100, ghost), 44, ghost, 0},
        {"1 soft ghost snare", 1, hit(DrumKind::Snare, 10, ghost), 24, ghost, 0},
        {"1 snare", 1, hit(DrumKind::Snare, 100), 105, plain, 0},
        {"1 fill snare", 1, with_flags(hit(DrumKind::Snare, 100), 0, 1), 100, plain, 0},
        {"1 closed hat", 1, hit(DrumKind::ClosedHiHat, 100), 92, plain, 0},
        {"1 accented open hat", 1, with_flags(hit(DrumKind::OpenHiHat, 100), 1, 0), 100, plain, 1},
        {"1 kick", 1, hit(DrumKind::Kick, 100), 100, plain, 0},
        {"1 choke", 1, hit(DrumKind::ClosedHiHat, 100, choke), 100, choke, 0},
        {"1 hat floor", 1, hit(DrumKind::ClosedHiHat, 9), 1, plain, 0},
        {"2 kick", 2, hit(DrumKind::Kick, 100), 105, plain, 0},
        {"2 snare", 2, hit(DrumKind::Snare, 100), 115, accent, 1},
        {"2 snare ceiling", 2, hit(DrumKind::Snare, 120), 127, accent, 1},
        {"2 ghost snare", 2, hit(DrumKind::Snare, 40, ghost), 40, ghost, 0},
        {"2 fill snare", 2, with_flags(hit(DrumKind::Snare, 100), 0, 1), 100, plain, 0},
        {"2 ride", 2, hit(DrumKind::Ride, 100), 90, plain, 0},
        {"2 crash", 2, hit(DrumKind::Crash, 100), 100, plain, 0},
        {"2 tom", 2, hit(DrumKind::MidTom, 100), 100, plain, 0},
        {"3 tom", 3, hit(DrumKind::LowTom, 100), 100, plain, 0},
        {"3 crash", 3, hit(DrumKind::Crash, 100), 87, plain, 0},
        {"3 kick", 3, hit(DrumKind::Kick, 100), 93, plain, 0},
        {"3 snare", 3, hit(DrumKind::Snare, 100), 84, side_stick_alt, 0},
        {"3 ghost snare", 3, hit(DrumKind::Snare, 40, ghost), 40, ghost, 0},
        {"3 pedal hat", 3, hit(DrumKind::PedalHiHat, 100), 100, plain, 0},
        {"4 counts as 3", 4, hit(DrumKind::Kick, 100), 93, plain, 0},
    };
    // A single chord leaves no pair of chords to compare, so no chord accent can blur the effect
    // of the mode.
    const auto song = chord_song(3840, {{"C", 0, 3840}});
    for (const auto& c : cases) {
        auto options = default_generation_options();
        options.drum_touch_mode = c.mode;
        std::vector<DrumHit> hits = {c.hit};
        apply_drum_touch(song, options, hits);
        EXPECT_EQ(hits[0].velocity, c.expected_velocity) << c.name;
        EXPECT_EQ(hits[0].articulation, c.expected_articulation) << c.name;
        EXPECT_EQ(hits[0].accent, c.expected_accent) << c.name;
    }
}

// Both drum touches are switched on and both hits would react without the lock: the kick on the
// change at 1920 would reach 100 + 5 + 10 = 115, and the snare would become an accent at 115. An
// unchanged list therefore shows that the lock stops both passes.
TEST(DrumTouch, DoesNothingUnderADrumsLock) {
    const auto song = chord_song(7680, {{"C", 0, 1920}, {"G", 1920, 5760}});
    auto options = default_generation_options();
    options.drum_touch_mode = 2;
    options.drum_chord_accent = 1;
    options.locks.drums = 1;
    DrumHit kick = hit(DrumKind::Kick, 100);
    kick.start = 1920;
    std::vector<DrumHit> hits = {kick, hit(DrumKind::Snare, 100)};
    const auto before = hits;
    apply_drum_touch(song, options, hits);
    EXPECT_EQ(hits, before);
}

// Fixes the velocity at 100, so an expected value shows its offset directly.
DrumHit hit_at(DrumKind kind, std::uint64_t start, std::uint8_t accent = 0, std::uint8_t fill = 0) {
    DrumHit value = with_flags(hit(kind, 100), accent, fill);
    value.start = start;
    return value;
}

TEST(DrumChordAccent, AccentsHitsAroundAChangeInsideABar) {
    // C changes to G on beat 3 (1920): w = 120, window 1320..=2040.
    const auto song = chord_song(7680, {{"C", 0, 1920}, {"G", 1920, 1920}, {"F", 3840, 3840}});
    auto options = default_generation_options();
    options.drum_chord_accent = 1;
    // The hats at 1319 and 2041 lie one tick outside the window, and the ride at 2040 lies on its
    // last tick. Hits from 1320 up to 1799 count as early, and there only unaccented closed hats
    // and rides change, by -5. From 1800 on, hits that are not skipped gain an accent, and the
    // kick adds 10, the ride 6 and the crash nothing.
    std::vector<DrumHit> hits = {
        hit_at(DrumKind::ClosedHiHat, 1319),  // before the window
        hit_at(DrumKind::ClosedHiHat, 1500),  // early: plain time is softened
        hit_at(DrumKind::Ride, 1500, 1),      // early but accented: kept
        hit_at(DrumKind::Snare, 1500),        // early snare: kept
        hit_at(DrumKind::Kick, 1920),         // on the change
        hit_at(DrumKind::Snare, 1920, 0, 1),  // fill strokes are left alone
        hit_at(DrumKind::Crash, 1920),        // accented, no offset
        hit_at(DrumKind::Ride, 2040),         // w after the change
        hit_at(DrumKind::ClosedHiHat, 2041),  // past the window
        hit_at(DrumKind::Kick, 3840),         // G to F lies on the bar line
    };
    apply_drum_touch(song, options, hits);
    // Both arrays run parallel to hits, so a hit added to the list needs an entry at the same
    // index in each.
    const std::uint8_t expected_velocity[] = {100, 95, 100, 100, 110, 100, 100, 106, 100, 100};
    const std::uint8_t expected_accent[] = {0, 0, 1, 0, 1, 0, 1, 1, 0, 0};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits[i].velocity, expected_velocity[i]) << i;
        EXPECT_EQ(hits[i].accent, expected_accent[i]) << i;
    }
}

// Each case varies the second chord after a plain C that ends at 1920. A different root, kind or
// bass is enough for a change, so C/E counts although root and kind match. A G starting at 2000
// leaves a gap of 80 ticks, and the two chords no longer touch.
TEST(DrumChordAccent, NeedsARealChangeBetweenTouchingWeightedChords) {
    struct Case {
        const char* name;
        const char* second;
        std::uint64_t second_start;
        float weight;
        bool free_label;
        bool accented;
    };
    const Case cases[] = {
        {"new root", "G", 1920, 1.0f, false, true},       {"new kind", "Cm", 1920, 1.0f, false, true},
        {"new bass", "C/E", 1920, 1.0f, false, true},     {"same chord", "C", 1920, 1.0f, false, false},
        {"gap before it", "G", 2000, 1.0f, false, false}, {"weightless", "G", 1920, 0.0f, false, false},
        {"free label", "G", 1920, 1.0f, true, false},
    };
    for (const auto& c : cases) {
        auto song = chord_song(7680, {{"C", 0, 1920}, {c.second, c.second_start, 3000}});
        // Weight and kind are overwritten once the song is built, so the free label case keeps its
        // new root and is refused for its kind alone.
        song.chords[1].weight = c.weight;
        if (c.free_label) song.chords[1].kind = sequencer::ChordKind::FreeLabel;
        auto options = default_generation_options();
        options.drum_chord_accent = 1;
        // The kick sits exactly on the start of the second chord, so it gets the full +10 whenever
        // the pair counts as a change and stays at 100 otherwise.
        std::vector<DrumHit> hits = {hit_at(DrumKind::Kick, c.second_start)};
        apply_drum_touch(song, options, hits);
        EXPECT_EQ(hits[0].accent == 1, c.accented) << c.name;
        EXPECT_EQ(hits[0].velocity, c.accented ? 110 : 100) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
