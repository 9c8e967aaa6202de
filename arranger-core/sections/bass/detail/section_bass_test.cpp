/*
 * Builds small source tables by hand, flattens them into a note list ordered by start tick, and
 * runs the bass passes over it, from grouping up to the whole repair and reachability calls. Note
 * numbers in groups, fingerings and messages about mapped notes are positions in that flat list,
 * while candidates are edited through the table by key and source index. Grouping follows
 * flattening, and the contour, oracle, register and projection calls take its groups. Projection
 * and repair write to the table they are given, so some tests pass a copy or check that a failure
 * left it unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "arranger-core/sections/bass/detail/admission_model.hpp"
#include "arranger-core/sections/bass/detail/bass_projection.hpp"
#include "arranger-core/sections/bass/detail/group_oracle.hpp"
#include "arranger-core/sections/bass/detail/reachability.hpp"
#include "arranger-core/sections/bass/detail/register_graph.hpp"
#include "arranger-core/sections/bass/detail/repair_search.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

// Fields not set here keep the defaults of BassEvent, so a test that needs a silent or unpitched
// note edits the returned value. Where a call passes {} for the role, it gets the enumerator with
// value zero, not the default argument.
BassEvent note(std::uint64_t start, std::uint8_t pitch, BassNoteRole role = BassNoteRole::Root,
               BassArticulation articulation = BassArticulation::Finger, std::uint64_t duration = 480) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.role = role;
    event.articulation = articulation;
    return event;
}

// Reference and candidates start out equal, so a fresh entry describes a bass played exactly as
// written. Tests then change or reset candidates only, which leaves the reference as the written
// side of each comparison. An eligible value of 0 makes the entry locked.
SourceBassEntry entry_of(std::vector<BassEvent> notes, BassTechnique technique = BassTechnique::Finger,
                         std::uint8_t eligible = 1, std::uint8_t sampled = 0) {
    SourceBassEntry entry;
    entry.reference = notes;
    entry.candidates.assign(notes.begin(), notes.end());
    entry.eligible = eligible;
    entry.sampled = sampled;
    entry.technique = technique;
    return entry;
}

std::vector<MappedBassNote> mapped_of(const SourceBassTable& table) {
    std::vector<MappedBassNote> mapped;
    for (const auto& [key, entry] : table) {
        for (std::uint64_t k = 0; k < entry.candidates.size(); ++k) {
            // An omitted candidate adds nothing to the list but still uses up its k, so later
            // notes keep their source index and can be traced back to the table.
            if (entry.candidates[k]) mapped.push_back({key, k, *entry.candidates[k]});
        }
    }
    // Entries are visited key by key, so notes of different sources have to be merged by time
    // before neighbours in the list are neighbours in sound. The stable sort keeps key order, then
    // note order, for notes that start on the same tick.
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const auto& a, const auto& b) { return a.event.start_tick < b.event.start_tick; });
    return mapped;
}

// Checks group and switch counts together, because a change of technique splits groups without
// always counting as a switch: acoustic notes between electric ones give two groups and no switch.
TEST(SectionBassGrouping, TechniqueGroupsAndSwitches) {
    const auto f = BassArticulation::Finger;
    const auto p = BassArticulation::Pick;
    struct Case {
        const char* name;
        SourceBassTable table;
        std::size_t groups;
        std::size_t switches;
    };
    // Velocity 0 alone makes this note silent; its pitch and length stay ordinary, so the grouping
    // cannot be dropping it for any other reason.
    auto silent = note(480, 40);
    silent.velocity = 0;
    auto unpitched = note(960, 40);
    unpitched.kind = bass_kind_unpitched;
    // The two finger cases hold the same finger, pick, finger notes. With the sampled flag set
    // they split into three groups with two switches; without it the articulations are ignored and
    // one group remains. A synth entry forms no group at all, so the later fretboard checks have
    // nothing to test.
    const Case cases[] = {
        {"synth", {{"a", entry_of({note(0, 40), note(480, 43)}, BassTechnique::Synth)}}, 0, 0},
        {"sampled finger F P F",
         {{"a",
           entry_of({note(0, 40, {}, f), note(480, 43, {}, p), note(960, 45, {}, f)}, BassTechnique::Finger, 1, 1)}},
         3,
         2},
        {"finger without the sampled flag",
         {{"a", entry_of({note(0, 40, {}, f), note(480, 43, {}, p), note(960, 45, {}, f)})}},
         1,
         0},
        {"acoustic between electric notes",
         {{"a", entry_of({note(0, 40), note(960, 45)})},
          {"b", entry_of({note(480, 41), note(1440, 43)}, BassTechnique::Acoustic)}},
         2,
         0},
        {"silent and unpitched notes take no part", {{"a", entry_of({note(0, 40), silent, unpitched})}}, 1, 0},
    };
    for (const auto& c : cases) {
        const auto mapped = mapped_of(c.table);
        const auto grouping = group_bass_by_technique(mapped, c.table);
        EXPECT_EQ(grouping.groups.size(), c.groups) << c.name;
        EXPECT_EQ(grouping.switches.size(), c.switches) << c.name;
        // Candidates still equal their references here, so the contour must hold for any grouping,
        // including the empty one of the synth case.
        EXPECT_TRUE(check_contour_preserved(c.table, mapped, grouping.groups)) << c.name;
    }
}

// By start tick the flat list is a, b, a, b at 0, 480, 960 and 1440. The electric group therefore
// holds positions 0 and 2 and the acoustic group 1 and 3: a group may skip over notes of another
// technique without being cut in two.
TEST(SectionBassGrouping, AcousticNotesShareOneGroupAndLeaveElectricRunsWhole) {
    const SourceBassTable table{{"a", entry_of({note(0, 40), note(960, 45)})},
                                {"b", entry_of({note(480, 41), note(1440, 43)}, BassTechnique::Acoustic)}};
    const auto grouping = group_bass_by_technique(mapped_of(table), table);
    // ASSERT leaves the test on failure, which keeps the indexing below from reading past the end
    // of the groups.
    ASSERT_EQ(grouping.groups.size(), 2u);
    EXPECT_EQ(grouping.groups[0].notes, (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(grouping.groups[1].technique, BassTechnique::Acoustic);
    EXPECT_EQ(grouping.groups[1].notes, (std::vector<std::uint64_t>{1, 3}));
}

// The role of the first note of a pair decides how far the performed interval may move from the
// written one. Each case keeps the first pitch and replaces only the second.
TEST(SectionBassContour, WrittenIntervalRules) {
    using R = BassNoteRole;
    struct Case {
        R first;
        std::uint8_t written_first, written_second;
        R second;
        std::uint8_t candidate_second;
        bool keeps;
    };
    // Intervals are second pitch minus first. In the written fifth, 40 to 47, a candidate of 33
    // gives -7 and passes, so direction may flip, while 48 gives 8 and fails. The written 40 to 49
    // spans nine semitones, and there even -12 passes.
    const Case cases[] = {
        {R::Approach, 40, 41, R::Root, 42, true},      // resolves two semitones away
        {R::Approach, 40, 41, R::Root, 43, false},     // three
        {R::Octave, 36, 48, R::Root, 48, true},        // +12 stays +12
        {R::Octave, 36, 48, R::Root, 24 + 12, false},  // 0
        {R::Root, 48, 36, R::Octave, 48, false},       // -12 became 0
        {R::PassingTone, 40, 47, R::Root, 33, true},   // a written fifth may become any interval to 7
        {R::PassingTone, 40, 47, R::Root, 48, false},
        {R::PassingTone, 40, 49, R::Root, 28, true},  // a written sixth is not bound
    };
    for (const auto& c : cases) {
        SourceBassTable table{
            {"a", entry_of({note(0, c.written_first, c.first), note(480, c.written_second, c.second)})}};
        // The candidate must change before the table is flattened, so that the mapped note and the
        // table agree on the new pitch; the reference keeps the written one.
        table["a"].candidates[1]->pitch = c.candidate_second;
        const auto mapped = mapped_of(table);
        const auto grouping = group_bass_by_technique(mapped, table);
        // The pitches are turned into int for the message because a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(check_contour_preserved(table, mapped, grouping.groups), c.keeps)
            << static_cast<int>(c.first) << " " << int{c.written_first} << "->" << int{c.written_second};
    }
}

TEST(SectionBassContour, OmittedCandidatesAreSkipped) {
    SourceBassTable table{{"a", entry_of({note(0, 40, BassNoteRole::Approach), note(480, 45, BassNoteRole::PassingTone),
                                          note(960, 41)})}};
    const auto mapped = mapped_of(table);
    const auto grouping = group_bass_by_technique(mapped, table);
    EXPECT_FALSE(check_contour_preserved(table, mapped, grouping.groups));  // approach leaps 5
    // The mapped list and the groups date from before this reset and still name three notes. The
    // second check can only pass by looking up the candidate in the table and stepping over the
    // empty one.
    table["a"].candidates[1].reset();
    EXPECT_TRUE(check_contour_preserved(table, mapped, grouping.groups));  // 40 -> 41 around the gap
}

// A switch line depends on the fingerings supplied for the two notes around the change. The
// sampled flag is set in the entry because without it finger and pick would share one group and no
// switch would be reported.
TEST(SectionBassSwitches, ExplanationLine) {
    const SourceBassTable table{
        {"a", entry_of({note(0, 40, {}, BassArticulation::Finger, 200), note(960, 43, {}, BassArticulation::Pick)},
                       BassTechnique::Finger, 1, 1)}};
    const auto mapped = mapped_of(table);
    const auto grouping = group_bass_by_technique(mapped, table);
    ASSERT_EQ(grouping.switches.size(), 1u);
    const auto song = test_songs::make_song(1);
    // Both fingerings use fret 5; they differ in string and in hand position, 5 against 7, so the
    // transition being judged involves a real move of the hand.
    BassFingering a{};
    a.string = 0;
    a.fret = 5;
    a.hand_position = 5;
    BassFingering b = a;
    b.string = 1;
    b.hand_position = 7;
    // With no fingering for either note, neither the attack spacing nor the fretting transition is
    // claimed, and both are worded as unverified.
    const auto unverified = explain_technique_switches(grouping.switches, mapped, {}, song);
    EXPECT_EQ(unverified.front(),
              "Electric bass technique change a → a at tick 960: attack spacing remains unverified; "
              "the fretting transition remains unverified. Switching between finger and pick is not "
              "yet modeled.");
    // The map keys are positions in the flat list. Once both ends have a fingering, the two claims
    // change to "fits", while the closing sentence about finger and pick stays.
    const auto fitted = explain_technique_switches(grouping.switches, mapped, {{0, a}, {1, b}}, song);
    EXPECT_EQ(fitted.front(),
              "Electric bass technique change a → a at tick 960: attack spacing fits the base policy; "
              "the selected fretting transition fits. Switching between finger and pick is not yet "
              "modeled.");
}

// The same one-note source is played twice, so the second mapped note shows how labels and ticks
// are derived for a repeat.
TEST(SectionBassMapping, LabelsFollowTheSequence) {
    auto written = note(0, 40);
    written.chord_id = "c0";
    written.section_id = "a";
    const SourceBassTable table{{"a", entry_of({written})}};
    const std::vector<SectionOccurrence> occurrences{{"v", "a", 0, 3840, 0, 3840, 0},
                                                     {"v", "a", 0, 3840, 3840, 7680, 1}};
    const auto identity = map_occurrence_source_bass(table, occurrences, true);
    // In identity mode the labels stay those of the source; only time moves, from source tick 0 to
    // 3840, where the second occurrence starts.
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->at(1).event.section_id, "a");
    EXPECT_EQ(identity->at(1).event.chord_id, "c0");
    EXPECT_EQ(identity->at(1).event.start_tick, 3840u);
    // Otherwise the labels name the occurrence, and the repeat ordinal is written one higher:
    // ordinal 1 becomes "v:2". extract_plan_segment builds the same chord prefix to strip it
    // again, so the two formats have to stay in step.
    const auto performed = map_occurrence_source_bass(table, occurrences, false);
    ASSERT_TRUE(performed.has_value());
    EXPECT_EQ(performed->at(1).event.section_id, "performance-section:v:2");
    EXPECT_EQ(performed->at(1).event.chord_id, "performance-chord:v:2:c0");
    // An occurrence whose source key is absent from the table is an error, not a silent gap.
    const auto missing = map_occurrence_source_bass({}, occurrences, true);
    EXPECT_EQ(missing.error(), "occurrence has no source bass");
}

TEST(SectionBassOracle, WindowMarksTheFocusAndStartsAtTheFirstNote) {
    SourceBassTable table{{"a", entry_of({note(0, 40), note(480, 43, BassNoteRole::PassingTone)})}};
    // Only the kind changes, so the window prints the written pitch 43 before the arrow and None
    // after it, while the gate length stays 480.
    table["a"].candidates[1]->kind = bass_kind_unpitched;
    const auto mapped = mapped_of(table);
    EXPECT_EQ(describe_mapped_window(mapped, table, 0),
              "*a:0@0 Some(40)->Some(40)/gate480(480)/Root/accentfalse; "
              "a:1@480 Some(43)->None/gate480(480)/PassingTone/accentfalse");
}

// Three notes a half second apart leave ample time for each move, so the strict check passes. A
// pass carries a witness with one position per note and no reason text.
TEST(SectionBassOracle, StrictPassReportsNoReason) {
    const SourceBassTable table{{"a", entry_of({note(0, 40), note(960, 43), note(1920, 45)})}};
    const auto mapped = mapped_of(table);
    const auto grouping = group_bass_by_technique(mapped, table);
    const auto verdict = run_group_oracle(test_songs::make_song(1), grouping.groups[0], mapped, table, {}, true);
    EXPECT_TRUE(verdict.strict);
    EXPECT_FALSE(verdict.reason.has_value());
    ASSERT_TRUE(verdict.witness.has_value());
    EXPECT_EQ(verdict.witness->positions.size(), 3u);
}

// Notes whose registers must move together fall into one class; other pairs stay in separate
// classes and are held only by an edge with bounds on their interval.
TEST(SectionBassRegisterGraph, LinksAndBounds) {
    using R = BassNoteRole;
    struct Case {
        R first;
        std::uint8_t a, b;
        std::size_t classes;
        std::int16_t minimum, maximum;
    };
    // An approach note written two semitones from its target shares the target's class; written
    // three away it does not, yet the bounds are still -2 to 2. The octave is fixed at exactly 12,
    // the written fifth is held to 7 either way, and the remaining pairs get a full octave.
    const Case cases[] = {
        {R::Octave, 36, 48, 1, 12, 12},     {R::Approach, 40, 42, 1, -2, 2},      {R::Approach, 40, 43, 2, -2, 2},
        {R::PassingTone, 40, 47, 2, -7, 7}, {R::PassingTone, 40, 49, 2, -12, 12}, {R::Root, 40, 45, 2, -12, 12},
    };
    for (const auto& c : cases) {
        const SourceBassTable table{{"a", entry_of({note(0, c.a, c.first), note(480, c.b)})}};
        const auto mapped = mapped_of(table);
        const auto grouping = group_bass_by_technique(mapped, table);
        // Gives each source note, named by key and index, its node number. The count of 2 passed
        // below has to cover every number used here.
        const SourceNoteNumbers numbers{{{"a", 0}, 0}, {{"a", 1}, 1}};
        const auto classes = link_register_classes(2, grouping.groups, mapped, table, numbers, {});
        EXPECT_EQ(classes.classes.size(), c.classes) << int{c.a} << "->" << int{c.b};
        const auto edges = build_register_edges(grouping.groups, mapped, table, numbers, classes.class_of);
        // Two neighbouring notes yield exactly one edge, even when both belong to the same class.
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(edges[0].minimum, c.minimum);
        EXPECT_EQ(edges[0].maximum, c.maximum);
    }
}

// The result has three outcomes: an error when the work budget runs out, false when no assignment
// fits, and true when one was found and written back into the domains.
TEST(SectionBassRegisterGraph, SolveOutcomes) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> two{{0, 0}, {0, 1}};
    {  // a self edge outside its bounds is inconsistent before any trial
        // Both ends of a self edge take the same shift, so the interval stays 12 whichever value
        // is picked and can never enter -7 to 7.
        RegisterDomains domains{{0, 12}};
        const auto result = build_register_graph(domains, {{0, 0, 12, -7, 7}}, {{0, 0}});
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(*result);
    }
    {  // an empty domain makes the first propagation inconsistent
        RegisterDomains domains{{}, {0}};
        const auto result = build_register_graph(domains, {{0, 1, 0, -12, 12}}, two);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(*result);
    }
    {  // an exact octave keeps its interval: the shifts must be equal
        // Shifting class 0 by 12 while class 1 stays at 0 would shrink the interval from 12 to 0,
        // outside the exact bound. The value 12 goes and only 0 is left.
        RegisterDomains domains{{12, 0}, {0}};
        const auto result = build_register_graph(domains, {{0, 1, 12, 12, 12}}, two);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(*result);
        EXPECT_EQ(domains[0], (std::vector<std::int16_t>{0}));
    }
    {  // a long chain whose propagation needs more revisions than the budget
        // Each edge demands equal shifts, and fixing the last class at 24 has to work its way back
        // through 39,999 edges. Revising each edge in both directions already takes 79,998 steps,
        // above the limit of 65,536.
        const std::size_t classes = 40000;
        RegisterDomains domains(classes, std::vector<std::int16_t>{-24, -12, 0, 12, 24});
        domains.back() = {24};
        std::vector<RegisterEdge> edges;
        for (std::uint64_t c = 0; c + 1 < classes; ++c) edges.push_back({c, c + 1, 0, 0, 0});
        std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
        for (std::uint64_t c = 0; c < classes; ++c) order.emplace_back(0, c);
        // Kept for the comparison after the failure: running out of budget must not leave
        // half-narrowed domains behind.
        const auto given = domains;
        const auto result = build_register_graph(domains, edges, order);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(domains, given);
        EXPECT_EQ(result.error(),
                  "source-canonical register graph exceeded 65536 edge revisions; no playability "
                  "witness was committed");
    }
}

TEST(SectionBassProjection, GateBudgetAndOmissionRules) {
    const auto song = test_songs::make_song(1);  // 120 BPM: 32 ms is 61 ticks
    SourceBassTable table{{"a", entry_of({note(0, 40, BassNoteRole::Root, BassArticulation::Finger, 960),
                                          note(1200, 43, BassNoteRole::PassingTone)})}};  // off the beat
    const auto mapped = mapped_of(table);
    const auto groups = group_bass_by_technique(mapped, table).groups;
    struct Case {
        std::uint64_t duration;
        bool fails;
    };
    // At 960 ticks per quarter and 120 BPM a second holds 1920 ticks, so 32 ms is 61.44, rounded
    // down to 61. Shortening the 960-tick note to 899 is accepted; 898 is one tick too short.
    for (const auto& c : {Case{960 - 61, false}, Case{960 - 62, true}}) {
        auto copy = table;
        const ProjectedNoteMap projected{{{"a", 0}, {{0, c.duration, 40}}}};
        const auto result = project_canonical_bass(song, copy, mapped, groups, projected, {}, 0, true, std::nullopt);
        EXPECT_EQ(!result.has_value(), c.fails) << c.duration;
        if (!result) {
            EXPECT_EQ(result.error(), "source a note 0 would exceed its original active-clock gate budget");
        }
    }
    auto copy = table;
    // Note 0 is a root on the first beat, so asking for its omission is an error rather than a
    // result of false.
    const auto required = project_canonical_bass(song, copy, mapped, groups, {}, {{"a", 0}}, 0, true, std::nullopt);
    EXPECT_EQ(required.error(), "canonical repair attempted to omit a required or metrical bass attack");
    copy = table;
    // Note 1 is a passing tone at tick 1200, a quarter of a beat past beat two, so it may go. Its
    // candidate becomes empty but keeps its place in the entry.
    const auto weak = project_canonical_bass(song, copy, mapped, groups, {}, {{"a", 1}}, 0, true, std::nullopt);
    ASSERT_TRUE(weak.has_value()) << weak.error();
    EXPECT_TRUE(*weak);
    EXPECT_FALSE(copy["a"].candidates[1].has_value());
}

TEST(SectionBassProjection, LockedNotesKeepTheirRegisterAndRangeBoundsShifts) {
    const auto song = test_songs::make_song(1);
    // Pitch 20 lies below the neck's range of 28 to 55, and the final 0 locks the entry. The
    // forced +12 below would reach 32, which is in range, yet the lock still prevents it.
    SourceBassTable table{{"a", entry_of({note(0, 20)}, BassTechnique::Finger, 0)}};
    auto mapped = mapped_of(table);
    const auto groups = group_bass_by_technique(mapped, table).groups;
    // A locked note out of range has no shift 0 in range: no domain, no change.
    auto locked = project_canonical_bass(song, table, mapped, groups, {}, {}, 0, true, ForcedShift{0, 12});
    ASSERT_TRUE(locked.has_value());
    EXPECT_FALSE(*locked);
    // The refused call left the table as it was, so the mapped notes and groups made earlier still
    // describe it and can be reused.
    table["a"].eligible = 1;
    auto moved = project_canonical_bass(song, table, mapped, groups, {}, {}, 0, true, std::nullopt);
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(*moved);
    EXPECT_EQ(table["a"].candidates[0]->pitch, 32);  // +12 is the first standard shift in range
}

TEST(SectionBassRepair, OutcomesAndExhaustion) {
    const auto song = test_songs::make_song(2);
    const std::vector<SectionOccurrence> once{{"v", "a", 0, 7680, 0, 7680, 0}};
    {  // a synth bass has no fretboard: accepted at the first expansion
        // Pitch 90 is far above the neck's range, but a synth entry forms no technique group, so
        // there is nothing to admit or explain.
        SourceBassTable table{{"a", entry_of({note(0, 90)}, BassTechnique::Synth)}};
        const auto outcome = repair_source_bass(song, once, true, table, true);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_TRUE(outcome->lines.empty());
    }
    {  // a note below the neck is moved up an octave
        // Only the middle note is out of range: 22 is below 28, and one octave up gives 34.
        SourceBassTable table{{"a", entry_of({note(0, 40), note(1920, 22), note(3840, 40)})}};
        const auto outcome = repair_source_bass(song, once, true, table, true);
        ASSERT_TRUE(outcome.has_value()) << format_generation_error(outcome.error());
        EXPECT_EQ(table["a"].candidates[1]->pitch, 34);
    }
    {  // no register of the neck reaches it: the budget text, nothing committed
        // Even two octaves down, 80 becomes 56, one above the top of the range. The search has no
        // successor to try and stops after one state, so the message reports the states used
        // beside the limits.
        SourceBassTable table{{"a", entry_of({note(0, 80)})}};
        const auto outcome = repair_source_bass(song, once, true, table, true);
        ASSERT_FALSE(outcome.has_value());
        const auto text = format_generation_error(outcome.error());
        EXPECT_EQ(text,
                  "locked accompaniment is incompatible: source-canonical bass admission has no "
                  "common witness after 1 states (limit 128, frontier 32); Finger at mapped note 0: "
                  "catalog Finger bass (0) is not reachable: bass event 0 must be a pitched note in "
                  "MIDI range 28..=55; *a:0@0 Some(80)->Some(80)/gate480(480)/Root/accentfalse");
        EXPECT_EQ(table["a"].candidates[0]->pitch, 80);
    }
}

// Source b is locked and follows directly after a, so its first attack at tick 3840 is the seam
// with new material. Its later notes lie inside the locked run, and the single line states that
// the tempo proof does not cover them.
TEST(SectionBassRepair, LockedRunsAreCutToTheirSeams) {
    const auto song = test_songs::make_song(2);
    const std::vector<SectionOccurrence> occurrences{{"v", "a", 0, 3840, 0, 3840, 0},
                                                     {"w", "b", 0, 3840, 3840, 7680, 0}};
    SourceBassTable table{{"a", entry_of({note(0, 40), note(960, 43)})},
                          {"b", entry_of({note(0, 45), note(960, 43), note(1920, 40)}, BassTechnique::Finger, 0)}};
    const auto outcome = repair_source_bass(song, occurrences, true, table, true);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_EQ(outcome->lines.size(), 1u);
    EXPECT_EQ(outcome->lines[0],
              "Bass source b: legacy/locked internal performance is preserved; the new maximum-tempo "
              "proof covers new notes and their immediate fixed seam attacks only.");
}

// The maximum-clock reference must hold the same written notes as the plan apart from their
// durations; a different count, label or missing entry is refused.
TEST(SectionBassReachability, MaximumClockReferencesAndTempo) {
    auto song = test_songs::make_song(1);
    AccompanimentPlan plan;
    plan.bass = {note(0, 40), note(960, 43)};
    plan.length_ticks = 3840;
    SectionPlans plans{{"a", plan}};
    const std::vector<SectionOccurrence> once{{"v", "a", 0, 3840, 0, 3840, 0}};
    struct Case {
        const char* name;
        MaxClockReferences references;
        const char* error;  // nullptr = accepted
    };
    auto longer = plan.bass;
    longer[0].duration_ticks = 900;
    auto relabelled = plan.bass;
    relabelled[1].chord_id = "c9";
    const Case cases[] = {
        {"durations may differ", {{"a", longer}}, nullptr},
        {"label differs",
         {{"a", relabelled}},
         "invalid generation options: source a: maximum clock changes written note 1"},
        {"count differs",
         {{"a", {plan.bass[0]}}},
         "invalid generation options: source a: reference changes note count"},
        {"missing", {}, "invalid generation options: missing maximum-clock source reference"},
    };
    for (const auto& c : cases) {
        // The check takes the plans by mutable reference, so each case starts from its own copy
        // and the original serves as the expected value after a failure.
        auto copy = plans;
        const auto result = check_section_reachability(song, once, true, copy, c.references, 120.0f);
        if (c.error == nullptr) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << format_generation_error(result.error());
            EXPECT_EQ(result->bass.size(), 2u) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(format_generation_error(result.error()), c.error) << c.name;
            EXPECT_EQ(copy, plans) << c.name;  // a failed check changes no section plan
        }
    }
    // The maximum clock never falls below the song's own tempo: 400 stays 400, while 100 is raised
    // to the 320 these plans allow.
    EXPECT_EQ(max_clock_tempo(plans, 400.0f), 400.0f);  // a song faster than every ceiling
    EXPECT_EQ(max_clock_tempo(plans, 100.0f), 320.0f);
}

}  // namespace
}  // namespace tarvel::arranger
