/*
 * Checks how guitar captured for separate sections is carried onto a longer song. The fixture
 * plans a four-bar A and a four-bar B on their own, then builds the occurrence list that plays
 * them as A A B A over a sixteen-bar chart. One test compares the assembled part with its sources,
 * one removes a source's performance and expects silence, and a table spoils one input at a time
 * and expects a refusal. Positions are in ticks, with the length of the A chart as the common
 * unit.
 */
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"

#include <gtest/gtest.h>

#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::string_view part_a[] = {"C", "Am", "F", "G"};
constexpr std::string_view part_b[] = {"Dm", "G7", "Em", "A7"};
// Spells out A, A, B, A. The assembly compares source harmony with this chart, so it has to change
// whenever part_a or part_b does.
constexpr std::string_view performed_aaba[] = {"C",  "Am", "F",  "G",  "C", "Am", "F", "G",
                                               "Dm", "G7", "Em", "A7", "C", "Am", "F", "G"};

// One bar per chord name: part_a gives four bars and performed_aaba sixteen, which the tests rely
// on when they index chords by bar.
sequencer::Song chart_of(std::span<const std::string_view> progression, float tempo) {
    planner_test::Chart chart;
    chart.tempo = tempo;
    chart.bars = progression.size();
    chart.progression = progression;
    return planner_test::chart_song(chart);
}

struct Fixture {
    CanonicalGuitarSourceMap sources;
    std::uint64_t section = 0;
    sequencer::Song performed = chart_of(performed_aaba, 100.0f);

    // A and B are planned as separate songs, yet their windows sit side by side: A on [0, section)
    // and B on [section, 2 * section). Both charts have four bars at one tempo, so the length of A
    // serves for both.
    Fixture() {
        const StyleManifest manifest = builtin_style_manifest(BuiltinStyle::ModernPop);
        const GuitarSetup setup = planner_test::standard_setup(4);
        const sequencer::Song a = chart_of(part_a, 100.0f);
        const sequencer::Song b = chart_of(part_b, 100.0f);
        section = a.length_ticks;
        auto record_a = plan_catalog_guitar(a, manifest, setup, 1, no_chart_pulse);
        auto record_b = plan_catalog_guitar(b, manifest, setup, 1, no_chart_pulse);
        if (!record_a || !record_b) ADD_FAILURE() << "canonical sources did not plan";
        sources["A"] = {std::move(*record_a), 0, section};
        sources["B"] = {std::move(*record_b), section, 2 * section};
    }

    // Lays the windows end to end, with at running through 0, section, 2 * section and 3 *
    // section. The start tick is appended to the key so that the three plays of A differ in their
    // first field while sharing one source_key.
    std::vector<SectionOccurrence> aaba() const {
        std::vector<SectionOccurrence> list;
        std::uint64_t at = 0;
        for (const std::string key : {"A", "A", "B", "A"}) {
            const CanonicalGuitarSource& source = sources.at(key);
            list.push_back({key + std::to_string(at), key, source.start, source.end, at, at + section, 0});
            at += section;
        }
        return list;
    }
};

TEST(GuitarAssembly, AabaCarriesEachSourceOntoThePerformedChart) {
    Fixture f;
    const auto part = assemble_guitar_part(f.performed, f.sources, f.aaba(), AssemblyCheck::Verified);
    ASSERT_TRUE(part.has_value()) << format_guitar_error(part.error());
    const GuitarPerformance& a = *f.sources["A"].performance;
    const GuitarPerformance& b = *f.sources["B"].performance;
    // A is played three times and B once, and no note may be lost or added at the seams.
    EXPECT_EQ(part->notes.size(), 3 * a.notes.size() + b.notes.size());
    EXPECT_EQ(part->spans.size(), 16u);
    for (std::size_t i = 0; i < part->notes.size(); ++i) EXPECT_EQ(part->notes[i].id, i);
    // The second A keeps the source's origins and lands one section later with the performed ids.
    for (std::size_t i = 0; i < a.notes.size(); ++i) {
        // The first A fills the first a.notes.size() entries, so the second begins right after it.
        // Its chords are entries 4 to 7 of the performed chart: a source note in span 2 must take
        // the id of chords[6].
        const GuitarNote& copy = part->notes[a.notes.size() + i];
        EXPECT_EQ(copy.origin, a.notes[i].origin);
        EXPECT_EQ(copy.onset, a.notes[i].onset + f.section);
        EXPECT_EQ(copy.chord_id, f.performed.chords[4 + a.notes[i].span].id);
    }
    // One record per distinct source, not one for each of the four occurrences.
    ASSERT_EQ(part->sources.size(), 2u);
    EXPECT_EQ(part->sources[0].section_key, std::optional<std::string>{"A"});
    EXPECT_EQ(part->schema, 1);
}

TEST(GuitarAssembly, DisabledSourceBecomesAnExplicitSilence) {
    Fixture f;
    // The map entry and its window stay and only the performance goes, which is what separates a
    // disabled source from an unknown key.
    f.sources["B"].performance.reset();
    const auto part = assemble_guitar_part(f.performed, f.sources, f.aaba(), AssemblyCheck::Verified);
    ASSERT_TRUE(part.has_value()) << format_guitar_error(part.error());
    // B is the third occurrence, so its silence must cover exactly the third section.
    EXPECT_TRUE(std::ranges::any_of(part->rests, [&](const RestRange& r) {
        return r.kind == 2 && r.start == 2 * f.section && r.end == 3 * f.section;
    }));
    EXPECT_TRUE(std::ranges::none_of(
        part->notes, [&](const GuitarNote& n) { return n.onset >= 2 * f.section && n.onset < 3 * f.section; }));
}

TEST(GuitarAssembly, RefusesWhatCannotBeCarriedExactly) {
    struct Case {
        const char* name;
        void (*change)(Fixture&, std::vector<SectionOccurrence>&);
        // Empty when only the refusal matters and not its wording.
        std::string text;
    };
    const Case cases[] = {
        {"gap of one tick",
         [](Fixture&, std::vector<SectionOccurrence>& o) {
             // Start and end move together, so the length still matches the source and the
             // mismatch lies in the contiguity alone.
             o[1].performance_start += 1;
             o[1].performance_end += 1;
         },
         "guitar source composition: segments must be contiguous equal-length bounded source/output spans"},
        {"stops before the song's end", [](Fixture&, std::vector<SectionOccurrence>& o) { o.pop_back(); },
         "guitar source composition: segments do not cover the performed song; disabled sources must be explicit"},
        {"unknown source", [](Fixture&, std::vector<SectionOccurrence>& o) { o[2].source_key = std::string("C"); },
         "guitar source composition: source C has no captured guitar decision"},
        {"tempo 100.5 against a source at 100",
         [](Fixture& f, std::vector<SectionOccurrence>&) { f.performed.tempo = 100.5f; },
         "guitar source composition: canonical source clock differs from performed song"},
        {"other harmony",
         [](Fixture& f, std::vector<SectionOccurrence>&) { f.performed.chords[9].symbol = std::string("D"); },
         "guitar source composition: canonical source harmony differs from performed chart"},
        {"window cuts held notes",
         [](Fixture& f, std::vector<SectionOccurrence>& o) {
             // Half of A, then the rest of the song shifted: the cut lands inside a ringing chord.
             o[0].source_end = f.section / 2 + 1;
             // In four equal bars section / 2 opens the third, so the cut falls one tick after
             // that bar begins.
             o[0].performance_end = f.section / 2 + 1;
             o[1].source_start = f.section / 2 + 1;
             o[1].source_end = f.section;
             o[1].performance_start = f.section / 2 + 1;
             o[1].performance_end = f.section;
             // Slots 0 and 1 now cover just the first A, so an unchanged second A is put back
             // before B. The segments again cover the whole song without gaps, which leaves the
             // held note as the reason to refuse.
             o.insert(o.begin() + 2, f.aaba()[1]);
         },
         "guitar source composition: partial source cuts a held note; no manufactured attack/envelope is emitted"},
        {"swapped stored admission",
         [](Fixture& f, std::vector<SectionOccurrence>&) {
             // The notes of A stay as they were but now carry the admission worked out for B.
             f.sources["A"].performance->admission = f.sources["B"].performance->admission;
         },
         ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new fixture, because a change may alter the song or the sources as well
        // as the occurrences and must not leak into the next case.
        Fixture f;
        std::vector<SectionOccurrence> occurrences = f.aaba();
        c.change(f, occurrences);
        const auto part = assemble_guitar_part(f.performed, f.sources, occurrences, AssemblyCheck::Verified);
        ASSERT_FALSE(part.has_value()) << c.name;
        if (!c.text.empty()) {
            EXPECT_EQ(format_guitar_error(part.error()), c.text) << c.name;
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
