/*
 * Checks solve_bass_fretboard, which gives the notes of a monophonic bass line a string, fret,
 * hand position and plucking stroke at the lowest total cost. Hand-built lines pin exact
 * fingerings, error texts and the edits made to the notes; random lines are compared with two
 * reference searches written here, one exhaustive and one layered. Both searches take their
 * fingerings from bass_fingering_candidates and their move costs from
 * fretboard_transition_allowed, so they test the search and not the rules of movement. A
 * successful solve edits the note vector it is given, while its results still name notes by their
 * index in the input, so tests that need the written line keep a copy.
 */
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arranger-core/playability/fretboard/fingering_candidates.hpp"
#include "arranger-core/playability/fretboard/fretboard_transition.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {
namespace {

// Expected ticks and fingerings below are worked out from these numbers, so changing one means
// reworking them. For example, five frets of shift at 30 ms each take 150 ms, which is 288 ticks.
constexpr FretboardPolicy policy{
    .attack_ms = 60,
    .repeat_ms = 90,
    .crossing_ms = 20,
    .shift_ms_per_fret = 30,
    .hand_width = 4,
    .max_leap = 24,
    .mode = PluckingMode::Fingerstyle,
    .free_register = 0,
};
// Equal to the tempo of test_song, so it just covers the song; the refusal table uses 119 to fall
// below it.
constexpr float ceiling = 120.0f;  // 1 ms = 1.92 ticks at 960 per quarter

// 96000 ticks are 100 quarter notes. The "past the song end" case depends on this length: 95990 +
// 11 = 96001, one tick too far.
sequencer::Song test_song() {
    sequencer::Song song;
    song.tempo = 120.0f;
    song.ticks_per_quarter = 960;
    song.length_ticks = 96000;
    return song;
}

// ms is how much a held note may give up for the next move, and gate is the percentage of its
// length that must remain. With 0 ms and a gate of 100 no note can be shortened.
std::uint32_t release_word(std::uint16_t ms, std::uint8_t gate, bool phrase_rules = false) {
    return pack_fretboard_release({ms, gate, phrase_rules});
}

// The default role, Root, makes a note required: if it cannot be reached the whole solve fails.
// Accent, articulation and kind keep the defaults of BassEvent.
BassEvent note(std::uint64_t start, std::uint64_t duration, std::uint8_t pitch,
               BassNoteRole role = BassNoteRole::Root) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.role = role;
    return event;
}

// Takes the event by value, so the caller's event stays as it was.
BassEvent with(BassEvent event, BassArticulation articulation) {
    event.articulation = articulation;
    return event;
}

// These are indices into the line as it was passed in, not into the vector left after omissions. A
// line that keeps its first and fourth notes gives 0 and 3.
std::vector<std::uint64_t> events_of(const FretboardSolution& solution) {
    std::vector<std::uint64_t> events;
    for (const BassFingering& f : solution.positions) events.push_back(f.event);
    return events;
}

// The order of the checks is pinned by rows that hold several faults at once: the first has a bad
// policy, song, ceiling and pitch, yet must report the policy. Moving a check in the solver
// changes which text comes out.
TEST(BassFretboardSolver, RefusesBadInputInOrderAndChangesNothing) {
    sequencer::Song bad_song = test_song();
    bad_song.ticks_per_quarter = 0;
    // Taken from the sequencer's own validation, so this test does not depend on that wording.
    const std::string bad_song_text =
        "invalid fretboard timeline: " + sequencer::to_string(sequencer::validate_song(bad_song).error());
    FretboardPolicy bad_policy = policy;
    // One above the limit of two attack periods, 2 * 60 = 120.
    bad_policy.repeat_ms = 121;
    FretboardPolicy picking = policy;
    picking.mode = PluckingMode::AlternatePick;
    constexpr const char* overlap_1 =
        "invalid fretboard timeline: event 1 must be nonempty, in bounds, ordered and monophonic";
    BassEvent unpitched = note(0, 100, 40);
    unpitched.kind = bass_kind_unpitched;
    // Start plus duration wraps round to 1, which would look well inside the song if the solver
    // compared the plain sum with the song length.
    BassEvent overflowing = note(std::numeric_limits<std::uint64_t>::max(), 2, 40);

    // The fields before text are the inputs of one call. Several rows sit one step outside a
    // limit: 16385 notes, pitches 27 and 56, and a second note starting at 99 while the first ends
    // at 100. The NaN row has no notes, so an empty line does not get round the ceiling check.
    struct Case {
        const char* name;
        FretboardPolicy policy;
        sequencer::Song song;
        std::vector<BassEvent> notes;
        float ceiling;
        std::string text;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"policy first", bad_policy, bad_song, {note(0, 100, 27)}, 500.0f,
         "invalid fretboard policy: hand width 1..=4, attack 1..=1000 ms, repeat 1..=2 attack "
         "periods, crossing 0..=250 ms, shift 1..=1000 ms/fret, leap 1..=24 semitones required"},
        {"then the song", policy, bad_song, {note(0, 100, 27)}, 500.0f, bad_song_text},
        {"then the ceiling", policy, test_song(), {note(0, 100, 27)}, 119.0f,
         "invalid fretboard policy: tempo ceiling must cover the song tempo and be at most 320 BPM"},
        {"NaN ceiling", policy, test_song(), {}, std::numeric_limits<float>::quiet_NaN(),
         "invalid fretboard policy: tempo ceiling must cover the song tempo and be at most 320 BPM"},
        {"then the note count", policy, test_song(),
         std::vector<BassEvent>(16385, note(0, 100, 27)), ceiling,
         "fretboard input exceeds 16384 events"},
        {"pitch 27", policy, test_song(), {note(0, 100, 40), note(100, 100, 27)}, ceiling,
         "bass event 1 must be a pitched note in MIDI range 28..=55"},
        {"pitch 56", policy, test_song(), {note(0, 100, 56)}, ceiling,
         "bass event 0 must be a pitched note in MIDI range 28..=55"},
        {"unpitched", policy, test_song(), {unpitched}, ceiling,
         "bass event 0 must be a pitched note in MIDI range 28..=55"},
        {"pitch before timing", policy, test_song(), {note(0, 0, 56)}, ceiling,
         "bass event 0 must be a pitched note in MIDI range 28..=55"},
        {"overlap", policy, test_song(), {note(0, 100, 40), note(99, 100, 40)}, ceiling, overlap_1},
        {"empty duration", policy, test_song(), {note(0, 100, 40), note(100, 0, 40)}, ceiling,
         overlap_1},
        {"past the song end", policy, test_song(), {note(0, 100, 40), note(95990, 11, 40)},
         ceiling, overlap_1},
        {"end overflows", policy, test_song(), {note(0, 100, 40), overflowing}, ceiling, overlap_1},
        {"timing before articulation", policy, test_song(),
         {note(0, 100, 40), with(note(50, 100, 40), BassArticulation::Slap)}, ceiling, overlap_1},
        {"slap under fingerstyle", policy, test_song(),
         {with(note(0, 100, 40), BassArticulation::Slap)}, ceiling,
         "bass event 0 uses unsupported articulation Slap for Fingerstyle"},
        {"pick under fingerstyle", policy, test_song(),
         {note(0, 100, 40), with(note(100, 100, 40), BassArticulation::Pick)}, ceiling,
         "bass event 1 uses unsupported articulation Pick for Fingerstyle"},
        {"pop under alternate picking", picking, test_song(),
         {with(note(0, 100, 40), BassArticulation::Pop)}, ceiling,
         "bass event 0 uses unsupported articulation Pop for AlternatePick"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The solver takes the notes by reference and may edit them, so it works on a copy that
        // can be compared with the row afterwards.
        std::vector<BassEvent> notes = c.notes;
        const auto result = solve_bass_fretboard(c.policy, c.song, notes, c.ceiling, release_word(0, 100));
        // Must be an ASSERT: it leaves the test when a case is wrongly accepted, before error() is
        // read from a result that holds none.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(to_string(result.error()), c.text) << c.name;
        EXPECT_EQ(notes, c.notes) << c.name;
    }
}

// The first note ends at 480, exactly where the second starts, and that does not count as an
// overlap. Pick, refused under fingerstyle in the table above, is accepted here.
TEST(BassFretboardSolver, AcceptsTouchingNotesAndPickUnderAlternatePicking) {
    FretboardPolicy picking = policy;
    picking.mode = PluckingMode::AlternatePick;
    std::vector<BassEvent> notes = {with(note(0, 480, 40), BassArticulation::Pick),
                                    with(note(480, 480, 40), BassArticulation::Pick)};
    const auto result = solve_bass_fretboard(picking, test_song(), notes, ceiling, release_word(0, 100));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->positions.size(), 2u);
    // Alternating beats repeating the stroke; the tie between the two orders goes to the second
    // note's earlier candidate (stroke 2), reached from stroke 3.
    EXPECT_EQ(result->positions[0].stroke, 3);
    EXPECT_EQ(result->positions[1].stroke, 2);

    // A line without notes is a success with an empty solution, not an error.
    std::vector<BassEvent> empty;
    const auto none = solve_bass_fretboard(policy, test_song(), empty, ceiling, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, FretboardSolution{});
}

TEST(BassFretboardSolver, SingleE1TakesTheFirstCheapestOpenString) {
    std::vector<BassEvent> notes = {note(0, 480, 28)};
    const auto result = solve_bass_fretboard(policy, test_song(), notes, ceiling, release_word(0, 100, true));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->positions.size(), 1u);
    // A first note costs its hand position, so the open string under hand 1 costs 1 and beats the
    // same string under a higher hand. The last four values read MIDI 28, string 1, fret 0, hand
    // 1.
    EXPECT_EQ(result->positions[0], (BassFingering{0, 0, 0, 0, 0, 0, 28, 1, 0, 1}));
    EXPECT_TRUE(result->omitted.empty());
    EXPECT_TRUE(result->repitched.empty());
    EXPECT_TRUE(result->shortened.empty());
    EXPECT_EQ(result->hand_shifts, 0u);
}

TEST(BassFretboardSolver, TiesGoToTheEarliestStateAndCandidate) {
    // E1 then A1: the cheapest is A1 at fret 5 under hand 2 after the open E at hand 2 (cost 2),
    // with alternating strokes either way round. The final tie goes to the earlier candidate
    // (stroke 0), whose cheapest predecessor is E1 with stroke 1.
    std::vector<BassEvent> notes = {note(0, 480, 28), note(480, 480, 33)};
    const auto result = solve_bass_fretboard(policy, test_song(), notes, ceiling, release_word(0, 100));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->positions.size(), 2u);
    EXPECT_EQ(result->positions[0], (BassFingering{0, 0, 0, 0, 255, 1, 28, 1, 0, 2}));
    // Hand 2 spans frets 2 to 5 at a width of four, so finger 4 reaches fret 5 without a shift.
    // The open A string would need a string crossing, and that alone costs more than this whole
    // path.
    EXPECT_EQ(result->positions[1], (BassFingering{1, 1, 480, 1, 4, 0, 33, 1, 5, 2}));
    EXPECT_EQ(result->hand_shifts, 0u);
}

// E3 (only string 4 fret 9, hands 6..9) held to 480, then F1 (only string 1 fret 1, hand 1) at
// once: the 150 ms shift is 288 ticks the held note must give up.
std::vector<BassEvent> shift_line(BassNoteRole second_role) {
    // The nearest hands are 6 and 1, five frets apart. The leap is 52 - 29 = 23 semitones, inside
    // the limit of 24, so the shift time is what blocks the move. second_role decides whether that
    // means an omission or a failure.
    return {note(0, 480, 52), note(480, 480, 29, second_role)};
}

TEST(BassFretboardSolver, UnreachableNotesAreOmittedOrFailWhenRequired) {
    std::vector<BassEvent> optional_line = shift_line(BassNoteRole::PassingTone);
    const auto omitted = solve_bass_fretboard(policy, test_song(), optional_line, ceiling, release_word(0, 100));
    ASSERT_TRUE(omitted);
    EXPECT_EQ(events_of(*omitted), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(omitted->omitted, (std::vector<std::uint64_t>{1}));
    // The omitted note is also erased from the caller's vector, not just listed in the result.
    EXPECT_EQ(optional_line, (std::vector<BassEvent>{note(0, 480, 52)}));

    const std::vector<BassEvent> required = shift_line(BassNoteRole::Root);
    std::vector<BassEvent> notes = required;
    const auto failed = solve_bass_fretboard(policy, test_song(), notes, ceiling, release_word(0, 100));
    ASSERT_FALSE(failed);
    // The error carries the index of the note and its start tick.
    EXPECT_EQ(failed.error(), (FretboardError{FretboardError::RequiredNoteUnreachable{1, 480}}));
    EXPECT_EQ(notes, required);

    // An accent makes a passing tone required.
    std::vector<BassEvent> accented = shift_line(BassNoteRole::PassingTone);
    accented[1].accent = 1;
    EXPECT_FALSE(solve_bass_fretboard(policy, test_song(), accented, ceiling, release_word(0, 100)));
}

TEST(BassFretboardSolver, ReleaseShortensTheHeldNoteWithinItsGate) {
    std::vector<BassEvent> notes = shift_line(BassNoteRole::Root);
    const auto result = solve_bass_fretboard(policy, test_song(), notes, ceiling, release_word(150, 40));
    ASSERT_TRUE(result);
    // Holds the event index and the ticks taken off, not the new length: 480 - 288 = 192, which is
    // exactly the 40% that the gate keeps.
    EXPECT_EQ(result->shortened, (std::vector<ShortenedNote>{{0, 288}}));
    EXPECT_EQ(notes[0].duration_ticks, 192u);
    EXPECT_EQ(notes[1].duration_ticks, 480u);
    EXPECT_EQ(result->positions[0], (BassFingering{0, 0, 0, 1, 4, 1, 52, 4, 9, 6}));
    EXPECT_EQ(result->positions[1], (BassFingering{1, 1, 480, 1, 1, 0, 29, 1, 1, 1}));
    EXPECT_EQ(result->hand_shifts, 1u);

    // 149 ms rounds down to 286 ticks: too little release. A gate of 41% keeps too much.
    for (const std::uint32_t release : {release_word(149, 40), release_word(150, 41)}) {
        // Built afresh for each try, since a solve that succeeded would have shortened the notes.
        // At 41% the gate keeps 196.8 ticks, more than the 192 left after the shift.
        std::vector<BassEvent> refused = shift_line(BassNoteRole::Root);
        EXPECT_FALSE(solve_bass_fretboard(policy, test_song(), refused, ceiling, release));
    }
}

TEST(BassFretboardSolver, AShiftNeverTakesMoreThanTheWholeNote) {
    // The shift needs 288 ticks but the held E3 lasts only 231: even a generous release with no
    // gate to keep cannot cut a note below nothing, so F1 stays unreachable.
    std::vector<BassEvent> notes = {note(0, 231, 52), note(231, 480, 29)};
    // 1000 ms allow 1920 ticks of release, so neither the release nor the gate is what limits the
    // cut here.
    const auto result = solve_bass_fretboard(policy, test_song(), notes, ceiling, release_word(1000, 0));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (FretboardError{FretboardError::RequiredNoteUnreachable{1, 231}}));
    EXPECT_EQ(notes[0].duration_ticks, 231u);
}

// The cost the solver minimises, recomputed from the chosen fingerings.
std::optional<std::uint64_t> path_cost(const FretboardPolicy& p, const std::vector<BassEvent>& notes,
                                       const std::vector<FingeringCandidate>& path, std::uint32_t release) {
    // Needs one fingering for every note and at least one note. Pass the notes as written, not the
    // vector the solver has edited: shortened lengths would change the moves, and changed pitches
    // would hide the penalty. Gives nothing as soon as one move is not allowed.
    const FretboardRelease r = unpack_fretboard_release(release);
    // Milliseconds are rounded down to ticks at the same tempo ceiling and resolution that the
    // tests give the solver, so 149 ms become 286 ticks.
    const FretboardContext context{sequencer::ms_to_ticks_floor(r.release_ms, ceiling, 960), 960, ceiling,
                                   r.gate_percent, r.phrase_rules};
    auto penalty = [&](std::size_t i) {
        // 10000 for each semitone away from the written pitch, so one octave costs 120000 and a
        // note at its own pitch costs nothing.
        return 10000u * static_cast<std::uint64_t>(std::abs(path[i].midi - notes[i].pitch));
    };
    std::uint64_t cost = path[0].hand_position + penalty(0);
    for (std::size_t i = 1; i < path.size(); ++i) {
        const auto move = fretboard_transition_allowed(p, path[i - 1], path[i], notes[i - 1], notes[i], context);
        if (!move) return std::nullopt;
        cost += move->cost + penalty(i);
    }
    return cost;
}

std::vector<FingeringCandidate> solved_path(const FretboardSolution& solution) {
    std::vector<FingeringCandidate> path;
    for (const BassFingering& f : solution.positions) {
        // The order follows the fields of FingeringCandidate; the event index, kept index and
        // start tick are left out, so paths compare by fingering alone.
        path.push_back({f.fretted, f.finger, f.stroke, f.midi, f.string, f.fret, f.hand_position});
    }
    return path;
}

TEST(BassFretboardSolver, FreeRegisterSoundsAnUnreachableNoteAnOctaveAway) {
    // G3 between two E1s leaps 27 semitones: beyond the limit of 24 from either side.
    const std::vector<BassEvent> written = {note(0, 480, 28), note(480, 480, 55), note(960, 480, 28)};
    // An octave lower, at 43, the leap from each E1 is 15 semitones, which is why the free
    // register can solve what the strict policy refuses.
    std::vector<BassEvent> strict = written;
    EXPECT_EQ(solve_bass_fretboard(policy, test_song(), strict, ceiling, release_word(0, 100)).error(),
              (FretboardError{FretboardError::RequiredNoteUnreachable{1, 480}}));

    FretboardPolicy free = policy;
    free.free_register = 1;
    std::vector<BassEvent> notes = written;
    const auto result = solve_bass_fretboard(free, test_song(), notes, ceiling, release_word(0, 100));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->repitched, (std::vector<std::uint64_t>{1}));
    // Fret 10 on string 2 needs at least hand 7, which spans frets 7 to 10. The open E strings can
    // be played under that hand too, so it does not move.
    EXPECT_EQ(result->positions[1], (BassFingering{1, 1, 480, 1, 4, 1, 43, 2, 10, 7}));
    EXPECT_EQ(notes[1].pitch, 43);
    EXPECT_EQ(notes[1].kind, bass_kind_pitched);
    EXPECT_EQ(result->hand_shifts, 0u);
    // Measured against the written line, because notes already holds pitch 43 and would give no
    // penalty.
    const auto cost = path_cost(free, written, solved_path(*result), release_word(0, 100));
    ASSERT_TRUE(cost);
    // Hand 7 and two single string crossings, plus one octave away from the written G3.
    EXPECT_EQ(*cost, 7u + 5u + 5u + 120000u);
}

TEST(BassFretboardSolver, RequiredNoteFallsBackToTheLastRequiredLayer) {
    std::vector<BassEvent> notes = {
        note(0, 100, 29),                              // required, hand 1
        note(1000, 960, 52, BassNoteRole::Approach),   // optional, hand 6..9, held to 1960
        note(1960, 100, 29, BassNoteRole::GhostNote),  // optional, no time to shift back: omitted
        note(2060, 100, 29),                           // required: unreachable after note 1
    };
    // Note 1 is playable after note 0, but it ends at 1960 and the shift back takes 288 ticks,
    // until 2248, too late for the required note at 2060. The solver therefore continues from note
    // 0, the last required one, and gives up both optional notes in between.
    const auto result = solve_bass_fretboard(policy, test_song(), notes, ceiling, release_word(0, 100));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->omitted, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(events_of(*result), (std::vector<std::uint64_t>{0, 3}));
    // kept counts the notes that remain, so it is 1 here although the same fingering has event
    // index 3.
    EXPECT_EQ(result->positions[1].kept, 1u);
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].start_tick, 2060u);
}

TEST(BassFretboardSolver, MatchesExhaustiveSearchOnSmallLines) {
    // The fixed seed lets a failing trial be run again with the same line.
    std::mt19937 random(20261218);
    const fret::Tuning tuning = fret::bass_tuning(0);
    const BassNoteRole roles[] = {BassNoteRole::Root, BassNoteRole::Octave, BassNoteRole::PassingTone,
                                  BassNoteRole::Approach};
    // The gaps run from 60 ticks, about 31 ms and shorter than the 60 ms attack, up to 480 ticks,
    // or 250 ms. The duration drawn below is between 1 and the gap, so a note may touch the next
    // one but not overlap it.
    const std::uint64_t gaps[] = {60, 150, 240, 480};
    int solved = 0;
    int refused = 0;
    for (int trial = 0; trial < 120; ++trial) {
        std::vector<BassEvent> notes;
        std::uint64_t start = 0;
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t gap = gaps[random() % 4];
            BassEvent event = note(start, 1 + random() % gap, 28 + random() % 28, roles[random() % 4]);
            event.accent = 1;  // every note required: the solver must find the full optimum
            notes.push_back(event);
            start += gap;
        }
        const std::uint32_t release =
            release_word(static_cast<std::uint16_t>(random() % 3 * 100), random() % 2 * 50, random() % 2);

        std::vector<std::vector<FingeringCandidate>> choices;
        for (const BassEvent& event : notes) {
            std::vector<FingeringCandidate> own;
            // Candidates are listed by pitch class and can lie in other octaves, so those not at
            // the written pitch are dropped, as the strict policy demands.
            for (const auto& c : bass_fingering_candidates(policy, tuning, event.pitch % 12)) {
                if (c.midi == event.pitch) own.push_back(c);
            }
            choices.push_back(own);
        }
        // Stays empty when no combination of three fingerings is allowed, and then the solver must
        // refuse the line as well.
        std::optional<std::uint64_t> best;
        std::vector<FingeringCandidate> path(3);
        for (const auto& a : choices[0]) {
            for (const auto& b : choices[1]) {
                for (const auto& c : choices[2]) {
                    path = {a, b, c};
                    const auto cost = path_cost(policy, notes, path, release);
                    if (cost && (!best || *cost < *best)) best = cost;
                }
            }
        }

        std::vector<BassEvent> solving = notes;
        const auto result = solve_bass_fretboard(policy, test_song(), solving, ceiling, release);
        ASSERT_EQ(result.has_value(), best.has_value()) << "trial " << trial;
        if (!result) {
            ++refused;
            continue;
        }
        ++solved;
        ASSERT_EQ(result->positions.size(), 3u) << "trial " << trial;
        // Compares costs and not fingerings, since different paths may share the lowest cost and
        // this search does not apply the solver's tie rule.
        EXPECT_EQ(path_cost(policy, notes, solved_path(*result), release), best) << "trial " << trial;
    }
    // Both outcomes must occur, or the comparison would have tested one side only.
    EXPECT_GT(solved, 0);
    EXPECT_GT(refused, 0);
}

// The bass planner runs no free-register solve kept only when it changes nothing, since such a
// solve is a whole path of the written pitches and the exact solve finds one whenever it exists:
// wherever the free register keeps every note as written, the exact solve must too.
TEST(BassFretboardSolver, TheExactSolveKeepsEveryNoteWhereverTheFreeRegisterDoes) {
    std::mt19937 random(20261227);
    const BassNoteRole roles[] = {BassNoteRole::Root, BassNoteRole::Octave, BassNoteRole::PassingTone,
                                  BassNoteRole::Approach, BassNoteRole::GhostNote};
    const std::uint64_t gaps[] = {120, 240, 480, 480, 960};
    // False for a failed solve as well as for one that dropped, repitched or shortened a note.
    const auto keeps_every_note = [](const auto& result) {
        return result && result->omitted.empty() && result->repitched.empty() && result->shortened.empty();
    };
    FretboardPolicy free = policy;
    free.free_register = 1;
    int kept = 0;
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<BassEvent> notes;
        std::uint64_t start = 0;
        std::uint8_t pitch = static_cast<std::uint8_t>(28 + random() % 28);
        for (int i = 0; i < 10; ++i) {
            const std::uint64_t gap = gaps[random() % 5];
            // Moves by -7 to +7 semitones and stays within 28 to 55. The random value is made an
            // int first, because subtracting 7 from a small unsigned number would wrap.
            pitch = static_cast<std::uint8_t>(std::clamp(int{pitch} + int(random() % 15) - 7, 28, 55));
            // Lasts from half the gap to one tick less than the gap: 60 to 119 ticks for a gap of
            // 120. It therefore ends before the next note starts.
            BassEvent event = note(start, gap / 2 + random() % (gap / 2), pitch, roles[random() % 5]);
            event.accent = static_cast<std::uint8_t>(random() % 2);
            notes.push_back(event);
            start += gap;
        }
        const std::uint32_t release = release_word(0, 100, true);
        std::vector<BassEvent> exact_notes = notes;
        std::vector<BassEvent> free_notes = notes;
        const auto exact = solve_bass_fretboard(policy, test_song(), exact_notes, ceiling, release);
        const auto freed = solve_bass_fretboard(free, test_song(), free_notes, ceiling, release);
        // Counts exact solves that changed the line as well as those that failed.
        if (!keeps_every_note(exact)) ++refused;
        // The claim runs one way: a line that the free solve changes says nothing about the exact
        // one, so it is skipped.
        if (!keeps_every_note(freed)) continue;
        ++kept;
        EXPECT_TRUE(keeps_every_note(exact)) << "trial " << trial;
        // With nothing omitted, repitched or shortened, both copies should still hold the same
        // line.
        EXPECT_EQ(exact_notes, free_notes) << "trial " << trial;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(refused, 0);
}

// The plain layered search the solver stands for: every state of the last layer tried for every
// fingering, the earliest of the cheapest kept. On long required lines the solver, which visits
// the last layer's states cheapest first and stops early, must choose exactly the same fingerings.
std::vector<FingeringCandidate> plain_layered_path(const FretboardPolicy& p, const std::vector<BassEvent>& notes,
                                                   std::uint32_t release) {
    const FretboardRelease r = unpack_fretboard_release(release);
    const FretboardContext context{sequencer::ms_to_ticks_floor(r.release_ms, ceiling, 960), 960, ceiling,
                                   r.gate_percent, r.phrase_rules};
    // cost is the total from the first note up to this fingering, and from is the index of its
    // predecessor in the layer before. Entries of the first layer have no predecessor and store 0.
    struct Entry {
        std::uint64_t cost;
        std::size_t from;
        FingeringCandidate candidate;
    };
    std::vector<std::vector<Entry>> layers;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        std::vector<Entry> layer;
        for (const auto& c : bass_fingering_candidates(p, fret::bass_tuning(0), notes[i].pitch % 12)) {
            if (c.midi != notes[i].pitch) continue;
            if (i == 0) {
                layer.push_back({c.hand_position, 0, c});
                continue;
            }
            std::optional<Entry> best;
            for (std::size_t k = 0; k < layers.back().size(); ++k) {
                const Entry& from = layers.back()[k];
                const auto move = fretboard_transition_allowed(p, from.candidate, c, notes[i - 1], notes[i], context);
                // The strict comparison keeps the earliest predecessor on a tie: with totals 7, 5
                // and 5 the second is kept. Using <= would choose the third and no longer match
                // the solver.
                if (move && (!best || from.cost + move->cost < best->cost)) best = Entry{from.cost + move->cost, k, c};
            }
            // A fingering that nothing can reach gets no entry, so from counts entries of the
            // layer, not candidates.
            if (best) layer.push_back(*best);
        }
        if (layer.empty()) return {};
        layers.push_back(layer);
    }
    // Again the earliest of the cheapest, this time among the states of the last note.
    std::size_t chosen = 0;
    for (std::size_t k = 1; k < layers.back().size(); ++k) {
        if (layers.back()[k].cost < layers.back()[chosen].cost) chosen = k;
    }
    std::vector<FingeringCandidate> path(notes.size());
    // The test comes before the decrement, so l runs from the last layer down to 0 without
    // wrapping. The fingering must be read before chosen is replaced, as chosen then refers to the
    // layer below.
    for (std::size_t l = layers.size(); l-- > 0;) {
        path[l] = layers[l][chosen].candidate;
        chosen = layers[l][chosen].from;
    }
    return path;
}

TEST(BassFretboardSolver, ChoosesThePlainLayeredSearchsPathOnLongLines) {
    std::mt19937 random(20261219);
    const BassNoteRole roles[] = {BassNoteRole::Root, BassNoteRole::Octave, BassNoteRole::Fifth,
                                  BassNoteRole::PassingTone, BassNoteRole::Third};
    const std::uint64_t gaps[] = {240, 240, 480, 480, 960};
    int compared = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<BassEvent> notes;
        std::uint64_t start = 0;
        std::uint8_t pitch = 40;
        for (int i = 0; i < 24; ++i) {
            const std::uint64_t gap = gaps[random() % 5];
            pitch = static_cast<std::uint8_t>(std::clamp(int{pitch} + int(random() % 15) - 7, 28, 55));
            BassEvent event = note(start, gap / 2 + random() % (gap / 2), pitch, roles[random() % 5]);
            // Makes every note required, whatever its role, because the plain search cannot omit
            // notes.
            event.accent = 1;
            notes.push_back(event);
            start += gap;
        }
        // A release of 0, 60 or 120 ms with a gate of 50 or 100 percent, so some lines allow
        // shortening and others do not.
        const std::uint32_t release =
            release_word(static_cast<std::uint16_t>(random() % 3 * 60), 50 + random() % 2 * 50, random() % 2);
        // Searched on the written notes, before the solver can shorten any in its own copy.
        const auto expected = plain_layered_path(policy, notes, release);
        std::vector<BassEvent> solving = notes;
        const auto result = solve_bass_fretboard(policy, test_song(), solving, ceiling, release);
        ASSERT_EQ(result.has_value(), !expected.empty()) << "trial " << trial;
        if (!result) continue;
        ++compared;
        // Stricter than the cost check on short lines: the fingerings themselves must agree, ties
        // included.
        EXPECT_EQ(solved_path(*result), expected) << "trial " << trial;
    }
    // More than half of the 60 lines must be playable, so that long paths really are compared.
    EXPECT_GT(compared, 30);
}

}  // namespace
}  // namespace tarvel::arranger
