/*
 * Pins how a bass line is admitted to a fretboard: which hand a technique gets, which inputs are
 * refused, what the solver may shorten and which intervals the result has to keep. The cases build
 * on a four-chord song at 120 BPM and an eight-note line, altered one property at a time.
 * Admission takes the caller's events to change in place, so refused lines are compared with a
 * copy taken beforehand. Errors are compared as complete text, which makes the wording part of the
 * contract.
 */
#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arranger-core/generate/catalog_reachability/bass_release_solver.hpp"

namespace tarvel::arranger {
namespace {

// The 120 BPM set here is what the tempo cases below lean on: a ceiling of 119 falls under it, and
// the tick arithmetic of the shift tests assumes 500 ms per quarter. EXPECT_TRUE does not stop the
// function, so a failed song is reported before it is dereferenced.
sequencer::Song four_bar_song() {
    auto song = sequencer::default_song("C", "F", "G", "C", 120.0f);
    EXPECT_TRUE(song.has_value());
    return *song;
}

// All notes share one chord, section, level and velocity, so a test that needs a difference has to
// set it on the event afterwards.
BassEvent note(std::uint64_t start, std::uint64_t duration, std::uint8_t pitch, BassNoteRole role = BassNoteRole::Root,
               std::uint8_t accent = 1) {
    return BassEvent{.chord_id = "chord-1",
                     .section_id = "section-a",
                     .start_tick = start,
                     .duration_ticks = duration,
                     .kind = bass_kind_pitched,
                     .pitch = pitch,
                     .accent = accent,
                     .role = role,
                     .articulation = BassArticulation::Finger,
                     .level = 10,
                     .velocity = 96};
}

// Quarter-note roots and fifths of C and G over the first two bars.
std::vector<BassEvent> root_fifth_line() {
    std::vector<BassEvent> line;
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Starts lie 960 ticks apart and each note sounds 720, which leaves 240 ticks before the
        // next attack. The last note, event 7, runs from tick 6720 to 7440.
        line.push_back(note(i * 960, 720, i % 2 == 0 ? 36 : 43, i % 2 == 0 ? BassNoteRole::Root : BassNoteRole::Fifth));
    }
    return line;
}

// Reading the error of a successful result is not allowed, so success gets a word of its own and
// an unexpected admission shows up as a plain text mismatch.
std::string error_text(const CatalogAdmissionResult& result) {
    return result ? std::string("success") : to_string(result.error());
}

TEST(BassRealizationErrorTest, DisplaysEveryKind) {
    using E = BassRealizationError;
    // Indices and intervals are printed as stored, counting events from zero. The last case nests
    // a fretboard error in a catalog error: the outer text gives the technique and its number, and
    // the inner text follows the colon.
    const struct Case {
        E error;
        std::string_view text;
    } cases[] = {
        {E{E::MixedFingerPick{}},
         "finger bass mixes sampled finger and pick attacks; an explicit technique-change policy "
         "is "
         "required"},
        {E{E::ReferenceChangesScore{7}}, "maximum-tempo bass reference changes the written score at input event 7"},
        {E{E::RealizationRemovesNote{}},
         "active-tempo realization would remove an already selected maximum-tempo note"},
        {E{E::ContourInterval{3, 4, "the written octave interval", 0, 3}},
         "catalog bass contour 3->4 must retain the written octave interval, proposed interval is "
         "0; "
         "exact-register retry: 3"},
        {E{E::CatalogUnreachable{BassTechnique::Pick, 1,
                                 FretboardError{FretboardError::RequiredNoteUnreachable{2, 960}}}},
         "catalog Pick bass (1) is not reachable: required bass event 2 at tick 960 has no "
         "reachable "
         "fingering under this policy"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

TEST(SolveBassFretboardWithReleaseTest, BoundsReleaseAndGate) {
    const auto song = four_bar_song();
    // The first value() unwraps the outcome and the second the optional hand, which a finger bass
    // has even for an empty line.
    const auto policy = bass_hand_policy(
        select_bass_hand_limits(BassTechnique::Finger, {}, fixed_bass_hand_profile()).value().value(), false);
    // Both ranges include their ends. 1001 ms, gate 0 and gate 101 lie one step outside and are
    // refused, while 1000 ms with gate 100 and 0 ms with gate 1 sit on the limits and pass.
    const struct Case {
        std::uint16_t release;
        std::uint8_t gate;
        bool accepted;
    } cases[] = {{1001, 50, false}, {32, 0, false}, {32, 101, false}, {1000, 100, true}, {0, 1, true}};
    for (const auto& c : cases) {
        auto line = root_fifth_line();
        const auto before = line;
        const auto solved = solve_bass_fretboard_with_release(policy, song, line, 120.0f, c.release, c.gate);
        // The gate is widened to int because a uint8_t would be streamed as a character.
        ASSERT_EQ(solved.has_value(), c.accepted) << c.release << " " << int{c.gate};
        if (!c.accepted) {
            EXPECT_EQ(to_string(solved.error()),
                      "invalid fretboard policy: phrase release must be 0..=1000 ms and retained gate "
                      "1..=100 percent");
            EXPECT_EQ(line, before);
        }
    }
}

TEST(SelectBassHandLimitsTest, ChoosesTheHandByTechniqueAndAttacks) {
    const auto profile = fixed_bass_hand_profile();
    auto picked = root_fifth_line();
    for (auto& event : picked) event.articulation = BassArticulation::Pick;
    auto mixed = root_fifth_line();
    // One picked note among eight fingered ones is enough to make the line mixed.
    mixed[3].articulation = BassArticulation::Pick;
    const auto fingered = root_fifth_line();

    // The technique decides first: synth yields no hand, acoustic fingers even a picked line, and
    // pick bass picks even a fingered one. Only for finger bass do the attacks of the line settle
    // the choice.
    const struct Case {
        const char* name;
        BassTechnique technique;
        const std::vector<BassEvent>* line;
        std::optional<std::uint8_t> pick_permission;  // none: not applicable
        std::uint16_t attack_ms;
    } cases[] = {
        {"synth has no hands", BassTechnique::Synth, &fingered, std::nullopt, 0},
        {"acoustic never picks", BassTechnique::Acoustic, &picked, 0, 35},
        {"pick bass picks", BassTechnique::Pick, &fingered, 1, 30},
        {"finger bass picks a picked line", BassTechnique::Finger, &picked, 1, 30},
        {"finger bass fingers a fingered line", BassTechnique::Finger, &fingered, 0, 30},
    };
    for (const auto& c : cases) {
        const auto limits = select_bass_hand_limits(c.technique, *c.line, profile);
        ASSERT_TRUE(limits.has_value()) << c.name;
        // Having no hand is a successful answer, so the outer result is asserted first and the
        // inner optional is then compared with the expected one.
        ASSERT_EQ(limits->has_value(), c.pick_permission.has_value()) << c.name;
        if (!c.pick_permission) continue;
        EXPECT_EQ((*limits)->pick_permission, *c.pick_permission) << c.name;
        EXPECT_EQ((*limits)->hand.attack_ms, c.attack_ms) << c.name;
        EXPECT_EQ((*limits)->hand.legato_code, 1) << c.name;
    }

    const auto refused = select_bass_hand_limits(BassTechnique::Finger, mixed, profile);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(to_string(refused.error()),
              "finger bass mixes sampled finger and pick attacks; an explicit technique-change "
              "policy is required");

    auto narrow = profile;
    // A width of 5 is one above the limit of 4. Only the fingered hand is altered, yet the pick
    // bass is refused, so a profile change there affects picked lines too.
    narrow.fingered.hand_width = 5;
    const auto invalid = select_bass_hand_limits(BassTechnique::Pick, fingered, narrow);
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(to_string(invalid.error()),
              "catalog Pick bass (1) is not reachable: invalid fretboard policy: hand width 1..=4, "
              "attack 1..=1000 ms, repeat 1..=2 attack periods, crossing 0..=250 ms, shift 1..=1000 "
              "ms/fret, leap 1..=24 semitones required");
}

TEST(AdmitCatalogBassTest, RefusesBeforeSolving) {
    const auto song = four_bar_song();
    const auto profile = fixed_bass_hand_profile();
    const auto line = root_fifth_line();
    auto louder = line;
    louder[7].velocity = 97;
    auto mixed = line;
    mixed[0].articulation = BassArticulation::Pick;
    // The first five notes match, so the difference is reported at index 5, the first event that
    // has no counterpart in the reference.
    const std::vector<BassEvent> shorter(line.begin(), line.begin() + 5);
    const std::string tempo_text =
        "catalog Finger bass (0) is not reachable: invalid fretboard policy: maximum planning "
        "tempo "
        "must cover the active clock and be at most 320 BPM";

    // The song plays at 120 BPM, so a ceiling has to lie in 120..320, and 119 and 321 miss it by
    // one. NaN compares false with both bounds, so a check written only as too low or too high
    // would let it through. The mixed case passes the same line as reference, so that the score
    // comparison cannot be what refuses it.
    const struct Case {
        const char* name;
        std::vector<BassEvent> events;
        std::vector<BassEvent> reference;
        float ceiling;
        std::string text;
    } cases[] = {
        {"ceiling above 320", line, line, 321.0f, tempo_text},
        {"ceiling below the song", line, line, 119.0f, tempo_text},
        {"ceiling not a number", line, line, std::numeric_limits<float>::quiet_NaN(), tempo_text},
        {"velocity differs at event 7", louder, line, 240.0f,
         "maximum-tempo bass reference changes the written score at input event 7"},
        {"reference lost notes", line, shorter, 240.0f,
         "maximum-tempo bass reference changes the written score at input event 5"},
        {"mixed attacks", mixed, mixed, 240.0f,
         "finger bass mixes sampled finger and pick attacks; an explicit technique-change policy "
         "is "
         "required"},
    };
    for (const auto& c : cases) {
        // Admission gets a copy, so c.events stays as the record of what the caller passed in.
        auto events = c.events;
        const auto result = admit_catalog_bass(song, BassTechnique::Finger, events, c.reference, c.ceiling, profile);
        EXPECT_EQ(error_text(result), c.text) << c.name;
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST(AdmitCatalogBassTest, SynthBassIsNotApplicable) {
    const auto song = four_bar_song();
    auto events = root_fifth_line();
    events[0].pitch = 20;  // not even on the neck: nothing is solved
    const auto before = events;
    const auto result =
        check_catalog_reachability(song, BassTechnique::Synth, events, 240.0f, fixed_bass_hand_profile());
    ASSERT_TRUE(result.has_value());
    // Success with an empty optional means that there is no fretboard solution to apply, which
    // callers must tell apart from a refusal.
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(events, before);
}

TEST(AdmitCatalogBassTest, RealisesAReachableLineWithTheSongsLengths) {
    const auto song = four_bar_song();
    auto events = root_fifth_line();
    auto reference = events;
    // The reference holds 480 ticks where the events hold 720. Admission still succeeds, so
    // duration is not part of the score that both have to share, unlike velocity in the refusals
    // above.
    for (auto& event : reference) event.duration_ticks = 480;  // lengths follow the tempo
    const auto written = events;

    const auto result =
        admit_catalog_bass(song, BassTechnique::Finger, events, reference, 240.0f, fixed_bass_hand_profile());
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    const auto& admission = **result;
    // The 240-tick gaps leave time for each change of position, so nothing is shortened and the
    // song's own lengths survive instead of the reference's.
    EXPECT_EQ(events, written);
    ASSERT_EQ(admission.solution.positions.size(), written.size());
    // Positions come in event order, one per note, and sound the written pitch: the solver picks
    // where a note is played, not which note it is.
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(admission.solution.positions[i].event, i);
        EXPECT_EQ(admission.solution.positions[i].midi, written[i].pitch);
    }
    EXPECT_EQ(admission.limits.pick_permission, 0);
}

TEST(AdmitCatalogBassTest, AcousticBassFingersPickedNotesButKeepsTheirArticulation) {
    const auto song = four_bar_song();
    auto events = root_fifth_line();
    for (auto& event : events) event.articulation = BassArticulation::Pick;
    const auto written = events;
    const auto result =
        check_catalog_reachability(song, BassTechnique::Acoustic, events, 200.0f, fixed_bass_hand_profile());
    ASSERT_TRUE(result.has_value()) << error_text(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(events, written);
    // 35 ms is the attack of the acoustic hand. The picked hand would give 30, so this shows that
    // the articulation did not sway the choice.
    EXPECT_EQ((*result)->limits.hand.attack_ms, 35);
}

// A one-fret hand: G1 (E string, third fret) into C#2 (A string, fourth fret) needs a shift that
// the reference's half-length notes leave time for, but the caller's full-length notes do not.
struct ShiftFixture {
    sequencer::Song song = four_bar_song();
    // The first note ends at tick 960, exactly where the second begins, so no time is left to
    // move. In the reference it ends at 480, which leaves 480 ticks or 250 ms. Admission edits
    // events, so each test needs a fixture of its own.
    std::vector<BassEvent> events{note(0, 960, 31), note(960, 960, 37, BassNoteRole::PassingTone, 0)};
    std::vector<BassEvent> reference{note(0, 480, 31), note(960, 480, 37, BassNoteRole::PassingTone, 0)};
    BassHandProfile profile = [] {
        auto profile = fixed_bass_hand_profile();
        profile.fingered.hand_width = 1;
        return profile;
    }();
};

TEST(AdmitCatalogBassTest, ReleaseShortensANoteForTheShift) {
    ShiftFixture f;
    // The ceiling equals the song's tempo, so planning and realization run on the same clock and
    // only the note lengths differ.
    const auto result = admit_catalog_bass(f.song, BassTechnique::Finger, f.events, f.reference, 120.0f, f.profile);
    ASSERT_TRUE(result.has_value()) << error_text(result);
    const auto& solution = (*result)->solution;
    // 18 ms per fret at 120 BPM and 960 ticks per quarter: ceil(34.56) = 35 ticks.
    ASSERT_EQ(solution.shortened.size(), 1u);
    EXPECT_EQ(solution.shortened[0], (ShortenedNote{0, 35}));
    // 960 less the 35 released ticks is 925. The second note still starts at 960, so the shift
    // fits into the gap.
    EXPECT_EQ(f.events[0].duration_ticks, 925u);
    EXPECT_EQ(f.events.size(), 2u);
}

TEST(AdmitCatalogBassTest, RealisationMayNotDropAPlannedNote) {
    ShiftFixture f;
    // With no release allowed the first note cannot give up any ticks. The reference plan keeps
    // both notes, but at full length one would have to go, and that is refused instead of
    // returning a thinner line.
    f.profile.phrase_release_ms = 0;
    const auto before = f.events;
    const auto result = admit_catalog_bass(f.song, BassTechnique::Finger, f.events, f.reference, 120.0f, f.profile);
    EXPECT_EQ(error_text(result), "active-tempo realization would remove an already selected maximum-tempo note");
    EXPECT_EQ(f.events, before);
}

TEST(CheckBassContourTest, FindsTheFirstBentInterval) {
    // Maps each event to itself, as if no note had been dropped, so the indices in a violation are
    // also those of the written line.
    const auto solution_for = [](std::size_t count) {
        FretboardSolution solution;
        for (std::uint64_t i = 0; i < count; ++i) {
            solution.positions.push_back(BassFingering{.event = i, .kept = i});
        }
        return solution;
    };
    // The written role selects the rule and the solved pitches are measured against it. An
    // approach going 37 to 40 spans 3 where 2 is the limit, and 36 to 52 turns a written step of 4
    // into 16. An octave needs its direction as well: 48 to 36 still measures 12 but falls, so it
    // is refused, while 40 to 52 passes because only the register moved.
    const struct Case {
        const char* name;
        std::vector<BassEvent> written;
        std::vector<std::uint8_t> solved_pitches;
        std::optional<ContourViolation> expected;
    } cases[] = {
        {"approach a third from its target",
         {note(0, 480, 37, BassNoteRole::Approach, 0), note(480, 480, 36)},
         {37, 40},
         ContourViolation{0, 1, "an approach resolving within two semitones", 3}},
        {"approach still by step",
         {note(0, 480, 37, BassNoteRole::Approach, 0), note(480, 480, 36)},
         {37, 36},
         std::nullopt},
        {"passing motion became a leap",
         {note(0, 480, 36), note(480, 480, 40, BassNoteRole::PassingTone, 0)},
         {36, 52},
         ContourViolation{0, 1, "the bounded written passing motion", 16}},
        {"written octave played as a unison",
         {note(0, 480, 36), note(480, 480, 48, BassNoteRole::Octave)},
         {36, 36},
         ContourViolation{0, 1, "the written octave interval", 0}},
        {"written octave turned downwards",
         {note(0, 480, 36), note(480, 480, 48, BassNoteRole::Octave)},
         {48, 36},
         ContourViolation{0, 1, "the written octave interval", 12}},
        {"octave kept in another register",
         {note(0, 480, 36), note(480, 480, 48, BassNoteRole::Octave)},
         {40, 52},
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto solved = c.written;
        for (std::size_t i = 0; i < solved.size(); ++i) solved[i].pitch = c.solved_pitches[i];
        EXPECT_EQ(check_bass_contour(c.written, solved, solution_for(solved.size())), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
