/*
 * Exercises verification from two sides. One part builds a full catalogue record that verifies,
 * changes one thing at a time and compares the exact error text, which also pins the order in
 * which the checks run. The other builds small records by hand and places them on either side of a
 * timing limit, or gives them no sources or an old policy. Most cases go through the formatted
 * error text, where an empty string stands for success.
 */
#include "arranger-core/strum/admission/verify.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "arranger-core/strum/admission/detail/validation.hpp"
#include "base-core/invariant.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::Chart;

// Expected when a changed record still passes every check but its stored figures no longer match
// the recomputed ones.
constexpr std::string_view differs =
    "guitar performance: stored admission differs from recomputed actual physical witness";

// Takes the kind as a plain number and casts it, so the caller must pass a value the enum knows.
sequencer::PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<sequencer::InstructionKind>(kind), sequencer::PlaybackTarget::Comping};
}

// Gives the formatted error, or an empty string if the record verifies, so success and failure can
// share one comparison in the tables.
std::string failure_text(const GuitarPerformance& p) {
    const auto result = reverify_guitar_admission(p);
    return result ? std::string() : format_guitar_error(result.error());
}

// A verified catalogue record whose chart holds a held strike, a shot, a suppression and a
// silence, so that every kind of stored choice is present.
GuitarPerformance verified_controlled_record() {
    sequencer::Song song = planner_test::chart_song(Chart{});
    // Later cases depend on these positions and ticks: index 2 is the shot, index 3 the
    // suppression and the last entry the silence from 6720 to 7680. The strike at 960 is continued
    // by the entry at 1440, which makes one hold up to 1920.
    song.playback_instructions = {comping(960, 1440, 1), comping(1440, 1920, 0), comping(2880, 3360, 4),
                                  comping(4320, 4800, 2), comping(6720, 7680, 3)};
    const auto record = planner_test::assemble_catalog_record(
        song, planner_test::catalog_source(BuiltinStyle::ModernPop, planner_test::standard_setup(4)));
    // Stops with the planner's own message; otherwise each test would fail later for a reason that
    // hides the cause.
    if (!record) throw std::runtime_error(format_guitar_error(record.error()));
    return *record;
}

// The first note (in list order) that is fretted, and the first of a gesture with two notes or more.
std::size_t first_fretted_note(const GuitarPerformance& p) {
    for (std::size_t i = 0; i < p.notes.size(); ++i) {
        // Skipping onsets up to 2000 keeps the chosen note clear of the held strike from 960 to
        // 1920, whose release has a check and a message of its own.
        if (p.notes[i].fret != 0 && p.notes[i].onset > 2000) return i;
    }
    throw std::logic_error("no fretted note");
}

std::size_t first_sweep(const GuitarPerformance& p) {
    for (std::size_t g = 0; g < p.gestures.size(); ++g) {
        // Two notes are the least that can be swapped or have a string crossing. The limit of 2000
        // again stays past the held strike.
        if (p.gestures[g].notes.size() >= 2 && p.gestures[g].attack > 2000) return g;
    }
    throw std::logic_error("no sweep");
}

// Establishes the starting point for the table of changes: the untouched record verifies, and it
// has the transitions and pick slack that the table then alters.
TEST(AdmissionVerification, ControlledRecordVerifiesAsAnInstructionBearingPart) {
    const GuitarPerformance p = verified_controlled_record();
    EXPECT_EQ(p.schema, 2u);
    EXPECT_EQ(p.instructions.size(), 5u);
    EXPECT_FALSE(p.admission.transitions.empty());
    EXPECT_EQ(p.admission.min_pick_slack_present, 1u);
    EXPECT_EQ(failure_text(p), "");
    for (const GuitarNote& note : p.notes) {
        EXPECT_TRUE(note.chord_id.starts_with("chord-")) << note.chord_id;
        // The interval is half open, as a note starting exactly at 7680 would already lie after
        // the silence.
        EXPECT_FALSE(note.onset >= 6720 && note.onset < 7680) << "a note sounds in the silence";
    }
}

// Each case makes one change, and the expected text shows which check is the first to notice it. A
// change to a note is caught by the structural checks, while a change to the stored figures gets
// through to the final comparison.
TEST(AdmissionVerification, EveryChangedStoredChoiceIsCaughtWithItsText) {
    const GuitarPerformance base = verified_controlled_record();
    struct Case {
        std::string_view name;
        std::function<void(GuitarPerformance&)> change;
        std::string_view text;
    };
    // One byte more than the 2048 that a reason may have.
    const std::string long_reason(2049, 'r');
    // The loop flag is copied into the recomputed admission, so clearing it can't differ by
    // itself; the mismatch arises because the wrap pairs drop out of the slack or the transitions.
    // The case with 65537 notes fills the list with default notes, which is harmless because the
    // capacity test comes before the notes are indexed.
    const Case cases[] = {
        {"admission policy revision", [](auto& p) { p.admission.policy_revision = 1; },
         "guitar performance: unsupported guitar schema/policy revision"},
        {"admission loops", [](auto& p) { p.admission.loops = 0; }, differs},
        {"admission planning tempo in its last bit",
         [](auto& p) { p.admission.planning_tempo = std::nextafter(p.admission.planning_tempo, 1000.0f); }, differs},
        {"admission note count", [](auto& p) { ++p.admission.note_count; }, differs},
        {"admission gesture count", [](auto& p) { --p.admission.gesture_count; }, differs},
        {"admission pick slack value", [](auto& p) { ++p.admission.min_pick_slack; }, differs},
        {"admission pick slack presence", [](auto& p) { p.admission.min_pick_slack_present = 0; }, differs},
        {"one more transition", [](auto& p) { p.admission.transitions.push_back({}); }, differs},
        {"transition from span", [](auto& p) { ++p.admission.transitions[0].from_span; }, differs},
        {"transition to span", [](auto& p) { ++p.admission.transitions[0].to_span; }, differs},
        {"transition release", [](auto& p) { ++p.admission.transitions[0].release_tick; }, differs},
        {"transition next onset", [](auto& p) { ++p.admission.transitions[0].next_onset_tick; }, differs},
        {"transition required ticks", [](auto& p) { ++p.admission.transitions[0].required_ticks; }, differs},
        {"transition fret shift", [](auto& p) { ++p.admission.transitions[0].fret_shift; }, differs},
        {"transition changed fingers", [](auto& p) { ++p.admission.transitions[0].changed_fingers; }, differs},
        // Omissions are the planner's record; verification takes them over and tests their bounds.
        {"an added omission within its bounds",
         [](auto& p) {
             // Expected to verify: the replay carries omissions over from the record, so an extra
             // one appears on both sides of the comparison.
             p.admission.omissions.push_back({"chord-0", "why", 0});
         },
         ""},
        {"omission without chord id",
         [](auto& p) {
             p.admission.omissions.push_back({"", "why", 0});
         },
         "guitar performance: optional omission bounds"},
        {"omission reason of 2049 bytes",
         [&](auto& p) {
             p.admission.omissions.push_back({"chord-0", long_reason, 0});
         },
         "guitar performance: optional omission bounds"},
        {"omission beyond the length",
         [](auto& p) {
             // The first tick that is out of bounds, as an omission must lie before the length.
             p.admission.omissions.push_back({"chord-0", "why", p.length_ticks});
         },
         "guitar performance: optional omission bounds"},
        {"one note's fret", [](auto& p) { ++p.notes[first_fretted_note(p)].fret; },
         "guitar performance: note identity/span/string/voicing mismatch"},
        {"one note's pitch", [](auto& p) { ++p.notes[first_fretted_note(p)].pitch; },
         "guitar performance: note identity/span/string/voicing mismatch"},
        {"one note's velocity", [](auto& p) { p.notes[first_fretted_note(p)].velocity = 0; },
         "guitar performance: note identity/span/string/voicing mismatch"},
        {"one note's gate below the minimum",
         [](auto& p) {
             GuitarNote& note = p.notes[p.gestures[first_sweep(p)].notes.front()];
             // A gate of one tick still gets through the structural checks, so the failure comes
             // from the replay as a witness with a tick.
             note.gate_end = note.onset + 1;
         },
         "gate"},  // the text names the note's tick; checked below
        {"one gesture's note order",
         [](auto& p) {
             auto& notes = p.gestures[first_sweep(p)].notes;
             // Swaps the ids inside the gesture and leaves the note list alone, so the ids still
             // resolve and the sweep order is all that is wrong.
             std::swap(notes[0], notes[1]);
         },
         "guitar performance: sweep has nonphysical string/onset order"},
        {"one span's voicing",
         [](auto& p) {
             for (auto& s : p.spans[1].voicing.strings) {
                 if (fret::is_fretted(s)) {
                     // Raises the fret but not the span's stored pitches, so the two no longer
                     // agree. One string is enough, hence the break.
                     ++s.fret;
                     break;
                 }
             }
         },
         "guitar performance: absolute string pitch/open/capo disagrees with fret"},
        {"one span's barre",
         [](auto& p) {
             // The voicing stays as it was, so the stored barre no longer fits the fingering that
             // is derived from it.
             p.spans[0].barre = fret::Barre{1, 5, 1};
         },
         "guitar performance: stored fingering is not the shared witness"},
        {"one span's fingering", [](auto& p) { p.spans[0].fingering.front().finger = 4; },
         "guitar performance: stored fingering is not the shared witness"},
        {"record policy revision", [](auto& p) { p.policy_revision = 1; },
         "guitar performance: unsupported guitar schema/policy revision"},
        {"instructions dropped", [](auto& p) { p.instructions.clear(); },
         "guitar performance: instruction-bearing guitar requires explicit schema 2 and catalog "
         "planning"},
        {"a drum instruction", [](auto& p) { p.instructions.back().target = sequencer::PlaybackTarget::Drums; },
         "guitar performance: a guitar score may only capture comping controls"},
        {"a held string released early",
         [](auto& p) {
             // Finds the gesture by the start tick of the first instruction, the strike that is
             // held until 1920.
             const auto g = std::ranges::find(p.gestures, 960u, &GuitarGesture::attack);
             // A single tick is enough, because the release of a held string must match its
             // boundary exactly and not merely reach a minimum.
             --p.notes[g->notes.front()].gate_end;
         },
         "guitar performance: held guitar string release differs from the actual hold and "
         "hand-change boundary"},
        {"a shot moved off its strike", [](auto& p) { p.instructions[2].start_tick += 1; },
         "guitar performance: physical guitar sweep crosses a suppressed attack boundary"},
        {"a suppression turned into a shot", [](auto& p) { p.instructions[3].kind = sequencer::InstructionKind::Shot; },
         "guitar performance: guitar Hold/Shot is missing its exact physical strike"},
        {"a hold without a strike before it",
         [](auto& p) {
             // Just after a pick's sweep, where no pick starts and no instruction lies.
             const auto g = std::ranges::find_if(p.gestures, [](const auto& x) { return x.attack > 5000; });
             const std::uint64_t t = g->sweep_end + 1;
             // Index 4 is just before the silence at 6720, so the list stays in tick order and the
             // missing strike is what gets reported.
             p.instructions.insert(p.instructions.begin() + 4, comping(t, t + 1, 0));
         },
         "guitar performance: hold continuation lacks its contiguous captured strike"},
        {"a note in the silence",
         [](auto& p) {
             // A rest of one tick on the first note's onset is the smallest that its gate must
             // overlap.
             p.rests.push_back({p.notes.front().onset, p.notes.front().onset + 1, 0});
         },
         "guitar performance: sounding note gate crosses explicit silence"},
        {"65537 notes", [](auto& p) { p.notes.resize(65537); },
         "guitar bounded preparation: performance vector capacity"},
        {"NaN tempo", [](auto& p) { p.tempo_bpm = std::numeric_limits<float>::quiet_NaN(); },
         "guitar performance: invalid physical clock"},
    };
    for (const Case& c : cases) {
        // A fresh copy each time, so changes don't add up from one case to the next.
        GuitarPerformance p = base;
        c.change(p);
        const std::string text = failure_text(p);
        // The word is a marker and not an expected text: the message contains a tick that depends
        // on the planned record, so its beginning and end are compared separately.
        if (c.text == "gate") {
            EXPECT_TRUE(text.starts_with("guitar physical witness at tick ")) << c.name << ": " << text;
            EXPECT_TRUE(text.ends_with(": held note is shorter than declared minimum gate")) << text;
        } else {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
}

// Both tempos get the same NaN and everything else is identical, so the result shows that tempos
// are compared as float values, where NaN is unequal to itself, and not byte by byte.
TEST(AdmissionVerification, RecordsDifferingOnlyInANaNTempoAreNotEqual) {
    GuitarPerformance a = verified_controlled_record();
    GuitarPerformance b = a;
    EXPECT_TRUE(guitar_records_equal(a, b));
    a.tempo_bpm = b.tempo_bpm = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(guitar_records_equal(a, b));
}

// Without gestures there is no pair to test, and that holds for a looping part too, since the wrap
// pair needs at least one gesture. The lack of sources is accepted because nothing sounds.
TEST(AdmissionVerification, ASilentPartVerifiesWithAnEmptyWitness) {
    for (std::uint8_t loops : {0, 1}) {
        GuitarPerformance p;
        p.length_ticks = 1920;
        p.rests = {{0, 1920, 0}};
        p.admission.loops = loops;
        const auto admission = verify_guitar_admission(p);
        ASSERT_TRUE(admission.has_value()) << format_guitar_error(admission.error());
        EXPECT_EQ(admission->min_pick_slack_present, 0u);
        EXPECT_TRUE(admission->transitions.empty());
        // The silent record is planned at its own tempo, unchanged.
        EXPECT_EQ(admission->planning_tempo, p.tempo_bpm);
    }
}

using planner_test::HandRecord;

TEST(AdmissionVerification, PickRecoveryNamesTheAvailableAndRequiredTicks) {
    // (25 + 1) ms at 149 BPM and 480 ticks per quarter: ceil(30.99) = 31 ticks.
    for (std::uint64_t apart : {30u, 31u}) {
        HandRecord r(149.0f);
        // Pins the rounding first: if the conversion gave another number, the two distances below
        // would no longer sit on either side of the limit.
        ASSERT_EQ(r.ticks(26), 31u);
        r.span("Em", 0, 7680);
        r.pick(0, 0, {0}, 100);
        // One string away from the first pick, which adds the single millisecond to the 25 of
        // fixed recovery. The limit itself, 31 ticks, passes.
        r.pick(0, apart, {1}, 200);
        EXPECT_EQ(r.verify_text(), apart == 30 ? "guitar physical witness at tick 30: one pick has 30 ticks after "
                                                 "last string; 31 required for recovery/return"
                                               : "");
    }
}

TEST(AdmissionVerification, GatesHoldTheMinimumAtThePlanningTempo) {
    // 60 ms at 120 BPM and 480 ticks per quarter: ceil(57.6) = 58 ticks.
    for (std::uint64_t gate : {57u, 58u}) {
        HandRecord r(120.0f);
        r.span("Em", 0, 7680);
        // A single note has no string crossing to measure, so the gate length alone separates the
        // two runs.
        r.pick(0, 0, {0}, gate);
        EXPECT_EQ(r.verify_text(), gate == 57 ? "guitar physical witness at tick 0: held note is "
                                                "shorter than declared minimum gate"
                                              : "");
    }
}

TEST(AdmissionVerification, LoopingPartsTestTheWrapPairs) {
    HandRecord single(120.0f);
    single.span("Em", 0, 7680);
    // One gesture over all six strings, so its last onset can lie later than its first. The slack
    // is measured from that last onset.
    single.pick(0, 100, {0, 1, 2, 3, 4, 5}, 300);
    single.p.admission.loops = 1;
    const auto alone = verify_guitar_admission(single.p);
    ASSERT_TRUE(alone.has_value()) << format_guitar_error(alone.error());
    // Tested against itself across the loop: its first onset + length - its last onset.
    EXPECT_EQ(alone->min_pick_slack, 100 + 7680 - single.p.notes.back().onset);
    EXPECT_TRUE(alone->transitions.empty());

    // Three spans in a row with the first chord coming back at the end, so the wrap joins two
    // different spans that share a shape.
    HandRecord abc(120.0f);
    abc.span("Em", 0, 1920);
    abc.span("Am", 1920, 3840);
    abc.span("Em", 3840, 7680);
    abc.pick(0, 0, {0}, 200);
    abc.pick(1, 1920, {1}, 200);
    abc.pick(2, 3840, {0}, 200);
    abc.p.admission.loops = 1;
    const auto admission = verify_guitar_admission(abc.p);
    ASSERT_TRUE(admission.has_value()) << format_guitar_error(admission.error());
    // Em to Am and Am to Em change fingers; Em (last) to Em (first) across the wrap does not.
    ASSERT_EQ(admission->transitions.size(), 2u);
    EXPECT_EQ(admission->transitions[0].from_span, 0u);
    EXPECT_EQ(admission->transitions[0].to_span, 1u);
    EXPECT_EQ(admission->transitions[1].from_span, 1u);
    EXPECT_EQ(admission->transitions[1].to_span, 2u);
}

TEST(AdmissionVerification, HandPreparationNamesItsMillisecondsAndTicks) {
    HandRecord r(120.0f);
    r.span("Em", 0, 960);
    r.span("Am", 960, 7680);
    r.pick(0, 0, {0, 1, 2, 3, 4, 5}, 500);
    // Only the two fretted notes are lengthened. The open strings keep their gates of 500, which
    // don't count towards the release of the hand.
    r.p.notes[1].gate_end = 950;  // the fretted strings ring until just before the change
    r.p.notes[2].gate_end = 950;
    r.pick(1, 960, {1}, 200);
    // Em to Am: three strings change fingers, the lowest fret moves by one:
    // 18 + 3 x 8 + 8 = 50 ms, ceil(48.0) = 48 ticks at 120 BPM.
    EXPECT_EQ(r.verify_text(),
              "guitar physical witness at tick 960: selected shared phrase needs 50ms left-hand "
              "preparation after fretted release at 950; 10 ticks available, 48 required; other "
              "routes were not exhaustively tempo-searched");
    // Both must be shortened, as the release is the later of the two. Now 912 + 48 = 960 meets the
    // onset exactly, and that is accepted.
    r.p.notes[1].gate_end = r.p.notes[2].gate_end = 912;
    EXPECT_EQ(r.verify_text(), "");
}

// The old policy tests the grouping before the meter, so the same 3/4 bar gives a different
// message once beat groups are present.
TEST(AdmissionVerification, LegacyRecordsNeedUniformFourFourBars) {
    struct Case {
        std::string_view name;
        std::uint8_t numerator;
        std::vector<std::uint8_t> groups;
        std::string_view text;
    };
    const Case cases[] = {
        {"3/4 without beat groups", 3, {}, "guitar currently supports phase-aware 4/4; encountered 3/4"},
        {"two beat groups come first", 3, {2, 1}, "guitar performance: unsupported nonuniform beat grouping"},
    };
    for (const Case& c : cases) {
        GuitarPerformance p;
        // Both copies must be set to 1, or the record would be refused for disagreeing revisions
        // before any bar is looked at.
        p.policy_revision = p.admission.policy_revision = 1;
        p.numerator = c.numerator;
        // One full bar of 3/4 at 480 ticks per quarter, 3 x 480 = 1440.
        p.length_ticks = 1440;
        p.ticks_per_quarter = 480;
        if (!c.groups.empty()) p.meter_points.push_back({c.groups, 0, 0, c.numerator, 4});
        const auto result = verify_guitar_admission(p);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(format_guitar_error(result.error()), c.text) << c.name;
    }
}

TEST(AdmissionVerification, RecordsWithoutSourcesCannotSound) {
    GuitarPerformance p;
    p.length_ticks = 1920;
    // An empty span is enough to trigger the refusal, which comes before the spans themselves are
    // examined.
    p.spans.emplace_back();
    const auto result = verify_guitar_admission(p);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(format_guitar_error(result.error()),
              "guitar performance: sounding performance needs captured generation context");
}

TEST(AdmissionVerification, ASourcelessRecordNeverReachesThePhysicalLayout) {
    // The layout's source invariant cannot fire for a record that verification admits.
    GuitarPerformance p;
    p.length_ticks = 1920;
    // Calls the layout directly, with no verification before it, so the broken invariant surfaces
    // as an exception and not as a GuitarError.
    EXPECT_THROW((void)layout_physical_strokes(p, {}), base::InvariantFailure);
}

}  // namespace
}  // namespace tarvel::arranger
