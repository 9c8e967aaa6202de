/*
 * Drives the guitar capture checks with small songs and compares the exact text they return, so
 * both the verdict and the check that speaks first are pinned. Songs go through the harmonic
 * silence check to become per-section captures, which are assembled into one performed part and
 * stored in a plan. The table tests then make a fresh fixture for every row, apply that row's edit
 * and run one check on the result. Because nothing is shared between rows, their order does not
 * matter. The last test takes its sources from a helper that builds them with a given number of
 * notes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/plan/guitar_capture/harmonic_silence.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"
#include "test-support/composer_plans/captured_guitar.hpp"

namespace tarvel::arranger {
namespace {

// In 4/4 this bar gives 960 ticks per quarter, and the positions in the tables below are multiples
// of it, moved by single ticks to hit boundaries.
constexpr std::uint64_t bar = 3840;

struct ChordSpan {
    const char* symbol;
    std::uint64_t start;
    std::uint64_t length;
};

// A 4/4 song at 120 BPM whose chords are free labels (or "C" for a played chord).
sequencer::Song labelled_song(std::uint64_t length, std::initializer_list<ChordSpan> chords) {
    sequencer::Song song;
    // The length is independent of the chords, and spans are stored as given with no check for
    // gaps or overlap. That lets a caller build a song whose chords stop early or leave a hole.
    song.length_ticks = length;
    song.sections.push_back({"A", "A", 0, length, 1.0f, 10});
    int number = 0;
    for (const ChordSpan& span : chords) {
        sequencer::ChordEvent chord;
        chord.id = "chord-" + std::to_string(++number);
        chord.start_tick = span.start;
        chord.length_ticks = span.length;
        // A symbol the parser accepts stays a played chord. One it refuses is kept character for
        // character as a free label, so case and surrounding spaces reach the check under test.
        if (!sequencer::set_chord_symbol(chord, span.symbol)) {
            chord.symbol = span.symbol;
            chord.kind = sequencer::ChordKind::FreeLabel;
        }
        song.chords.push_back(chord);
    }
    return song;
}

// Folds success and failure into one string, so a table row needs a single expected text. A
// success reads "ok", whatever the value holds.
std::string text_of(const std::expected<GuitarPerformance, GuitarError>& result) {
    return result ? std::string("ok") : to_string(result.error());
}

std::string text_of(const GuitarCheck& result) { return result ? std::string("ok") : result.error(); }

// Chords must be explicit no-chords, start exactly where the previous one ended, and finish at the
// song's last tick. The first two rules share one message and the third has its own.
TEST(HarmonicSilence, ExplicitNoChordsMustTileTheWholeSource) {
    const std::string contiguous = "guitar performance: harmonic silence requires contiguous explicit N.C. coverage";
    const std::string complete = "guitar performance: harmonic silence must cover the complete source";
    struct Case {
        const char* name;
        sequencer::Song song;
        std::string text;
        std::size_t rests;
    };
    // Traced examples: after a first chord ending at 3840, a second starting at 3841 breaks
    // contiguity. Two full bars end at 7680, which fails completeness in a song of 7681 ticks.
    // With no chords the loop has nothing to reject, so coverage stays at 0 and the completeness
    // rule reports it.
    const Case cases[] = {
        {"two N.C. chords end to end", labelled_song(2 * bar, {{"N.C.", 0, bar}, {"N.C.", bar, bar}}), "ok", 2},
        {"a lower-case n.c. is still an explicit no-chord",
         labelled_song(2 * bar, {{"n.c.", 0, bar}, {" N.C. ", bar, bar}}), "ok", 2},
        {"a gap between them", labelled_song(2 * bar, {{"N.C.", 0, bar}, {"N.C.", bar + 1, bar - 1}}), contiguous, 0},
        {"the first one late", labelled_song(2 * bar, {{"N.C.", 1, 2 * bar - 1}}), contiguous, 0},
        {"a played chord among them", labelled_song(2 * bar, {{"N.C.", 0, bar}, {"C", bar, bar}}), contiguous, 0},
        {"a song one tick longer", labelled_song(2 * bar + 1, {{"N.C.", 0, bar}, {"N.C.", bar, bar}}), complete, 0},
        {"no chord at all", labelled_song(2 * bar, {}), complete, 0},
    };
    for (const auto& c : cases) {
        const auto silence = check_harmonic_silence(c.song, 2, 1);
        ASSERT_EQ(text_of(silence), c.text) << c.name;
        // Rows that expect an error are finished once their text has matched, so their rest count
        // of 0 is not read. Going on would dereference an empty result.
        if (!silence) continue;
        EXPECT_EQ(silence->rests.size(), c.rests) << c.name;
        // An accepted silence must also pass the independent source and admission checks, and
        // carry the loop count passed in above together with schema 1.
        EXPECT_TRUE(is_uncontrolled_contiguous_source(*silence)) << c.name;
        EXPECT_TRUE(reverify_guitar_admission(*silence).has_value()) << c.name;
        EXPECT_EQ(silence->admission.loops, 1) << c.name;
        EXPECT_EQ(silence->schema, 1u) << c.name;
    }
}

// Sections A (one bar) and B (two bars) of an all-N.C. chart, each captured as its harmonic silence
// (B optionally disabled), laid out A then B, with the song's part assembled from the captures.
struct SilentCapture {
    sequencer::Song performed;
    CapturedGuitarSource source;
    AccompanimentPlan plan;

    explicit SilentCapture(std::uint32_t kind = guitar_capture_kind::assembled, bool b_enabled = true,
                           bool a_enabled = true) {
        // The chords have the same boundaries as the two sections: A covers ticks 0 to 3840 and B
        // covers 3840 to 11520. Each section can therefore be captured as one whole rest.
        performed = labelled_song(3 * bar, {{"N.C.", 0, bar}, {"N.C.", bar, 2 * bar}});
        performed.sections = {{"A", "A", 0, bar, 1.0f, 10}, {"B", "B", bar, 3 * bar, 1.0f, 10}};
        // Source and performance ranges coincide here, so the song plays straight through without
        // repeats. An edit that moves just one side breaks the mapping.
        source.occurrences = {{"A", "A", 0, bar, 0, bar, 0}, {"B", "B", bar, 3 * bar, bar, 3 * bar, 0}};
        // A disabled section still gets an entry with its tick range, since its occurrence must
        // find a source under that key. It simply holds no performance and no configuration.
        source.captures.emplace("A", a_enabled ? capture(bar, 0) : disabled(0, bar));
        source.captures.emplace("B", b_enabled ? capture(2 * bar, bar) : disabled(bar, 3 * bar));
        source.capture_kind = kind;
        // The performed part comes from the same captures and occurrences that are stored beside
        // it, so an unedited fixture agrees with itself. The capture kind is only a label at this
        // point and does not change how the part is assembled.
        auto assembled = assemble_guitar_part(performed, canonical_sources_from_captures(source.captures),
                                              source.occurrences, AssemblyCheck::Verified);
        // A fatal assertion cannot be used in a constructor, because it returns from the function.
        // The failure is recorded instead, and an empty performance lets construction finish.
        if (!assembled) ADD_FAILURE() << to_string(assembled.error());
        source.performance = std::move(assembled).value_or(GuitarPerformance{});

        plan.length_ticks = performed.length_ticks;
        plan.tempo = performed.tempo;
        plan.schema_version = plan_schema::guitar_source;
        // The default configuration is also what the captures receive, so renderer and setup agree
        // until a row changes one side.
        plan.options.guitar = GuitarConfiguration{};
        plan.occurrences = source.occurrences;
        // This comes after the part has been assembled, so that the plan holds the finished
        // source. Tests of the source edit the fixture's own member, while the plan test edits the
        // plan and checks the source stored inside it.
        plan.guitar_source = source;
    }

    static GuitarSourceCapture disabled(std::uint64_t start, std::uint64_t end) {
        return {std::nullopt, std::nullopt, start, end};
    }

    static GuitarSourceCapture capture(std::uint64_t length, std::uint64_t start) {
        // The silence is planned on a local song starting at tick 0, and only the capture's range
        // places it in the full song. For B the part runs from 0 to 7680 while the capture says
        // 3840 to 11520, so the length of the range must equal the length of the part.
        auto silence = check_harmonic_silence(labelled_song(length, {{"N.C.", 0, length}}), 2, 1);
        if (!silence) ADD_FAILURE() << to_string(silence.error());
        return {std::move(silence).value_or(GuitarPerformance{}), GuitarConfiguration{}, start, start + length};
    }
};

// The legacy planner's configuration: revision 1 knows no renderer.
void make_legacy(GuitarConfiguration& configuration) {
    configuration.revision = 1;
    configuration.renderer = 0;
}

TEST(CapturedGuitarSource, MembershipRevisionsAndMappingAreProved) {
    using Edit = std::function<void(CapturedGuitarSource&)>;
    const std::string membership = "invalid captured guitar source membership or revision";
    const std::string part4 = "captured control entries require part4 and their explicit policy";
    const std::string contract =
        "instruction-bearing guitar requires an explicit new captured-source composition contract";
    const std::string identity = "invalid captured guitar source identity/configuration";
    const std::string clock = "captured guitar source clock/options disagree";
    const std::string mapping = "invalid captured guitar source/output mapping";
    struct Case {
        const char* name;
        Edit edit;
        std::string text;
    };
    // The expected text also shows which check answers when an edit upsets several. Extending A's
    // end by one tick, for example, makes its range 3841 ticks against a part of 3840, and this is
    // reported as a clock disagreement rather than a mapping error.
    const Case cases[] = {
        {"as captured", [](CapturedGuitarSource&) {}, "ok"},
        {"kind 0", [](CapturedGuitarSource& s) { s.capture_kind = 0; }, membership},
        {"no captures", [](CapturedGuitarSource& s) { s.captures.clear(); }, membership},
        {"513 occurrences", [](CapturedGuitarSource& s) { s.occurrences.resize(513, s.occurrences[0]); }, membership},
        {"kind 4 without the fallback flag", [](CapturedGuitarSource& s) { s.capture_kind = 4; }, part4},
        {"kind 2 with the fallback flag",
         [](CapturedGuitarSource& s) {
             // Together with the row above, this shows that the flag and kind 4 go together: kind
             // 4 is refused without the flag, and kind 2 is refused with it.
             s.capture_kind = 2;
             s.template_fallback = 1;
         },
         part4},
        {"kind 2 on a plain part", [](CapturedGuitarSource& s) { s.capture_kind = 2; }, contract},
        {"a captured part that carries instructions",
         [](CapturedGuitarSource& s) {
             // The capture kind stays at plain assembly, so one instruction inside a captured part
             // is enough to demand the other composition contract.
             s.captures.at("A").performance->instructions.push_back(
                 {0, 960, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Comping});
         },
         contract},
        {"an empty key", [](CapturedGuitarSource& s) { s.captures.emplace("", s.captures.at("A")); }, identity},
        {"a capture that ends where it starts", [](CapturedGuitarSource& s) { s.captures.at("A").end_tick = 0; },
         identity},
        {"a part without its configuration", [](CapturedGuitarSource& s) { s.captures.at("A").configuration.reset(); },
         identity},
        {"an unknown configuration revision",
         [](CapturedGuitarSource& s) { s.captures.at("A").configuration->revision = 3; },
         "unsupported guitar configuration revision"},
        {"a legacy configuration under played controls",
         [](CapturedGuitarSource& s) {
             // Kind 2 alone on a schema 1 part stops at the contract message, as an earlier row
             // shows. Raising the schema as well lets this row reach the test of the legacy
             // configuration.
             s.capture_kind = 2;
             s.performance.schema = 2;
             make_legacy(*s.captures.at("A").configuration);
         },
         "controlled guitar composition requires captured catalog sources; a legacy source lock is not "
         "reinterpreted"},
        {"a part shorter than its capture", [](CapturedGuitarSource& s) { s.captures.at("A").end_tick += 1; }, clock},
        {"a part planned under another policy",
         [](CapturedGuitarSource& s) { make_legacy(*s.captures.at("A").configuration); }, clock},
        {"a part at another tempo than the song's", [](CapturedGuitarSource& s) { s.performance.tempo_bpm = 120.5f; },
         clock},
        {"an occurrence one tick late",
         [](CapturedGuitarSource& s) {
             // Both ends move, so B keeps its length of 7680 ticks and only its position is wrong:
             // it would begin at 3841, one tick after A ends.
             s.occurrences[1].performance_start += 1;
             s.occurrences[1].performance_end += 1;
         },
         mapping},
        {"an occurrence outside its capture", [](CapturedGuitarSource& s) { s.occurrences[0].source_end += 1; },
         mapping},
        {"an uncaptured occurrence", [](CapturedGuitarSource& s) { s.occurrences[1].source_key = "C"; },
         "uncaptured guitar segment source"},
        {"a mapping shorter than the part", [](CapturedGuitarSource& s) { s.occurrences.pop_back(); },
         "captured guitar mapping length mismatch"},
    };
    for (const auto& c : cases) {
        SilentCapture fixture;
        c.edit(fixture.source);
        EXPECT_EQ(text_of(validate_captured_guitar_source(fixture.source)), c.text) << c.name;
    }
}

TEST(CapturedGuitarSource, ChartSilenceMapsEveryCapturedRestExactly) {
    const std::string differs = "chart guitar silence differs from its exact canonical rest mapping";
    struct Case {
        const char* name;
        bool b_enabled;
        std::function<void(std::vector<RestRange>&)> edit;
        std::string text;
    };
    // The rest kind is compared as well as the range. An N.C. rest has kind 0, and writing 0 into
    // a disabled section's rest is refused, so the two sorts of silence stay distinguishable.
    const Case cases[] = {
        {"as captured", true, [](auto&) {}, "ok"},
        {"a disabled section's rest", false, [](auto&) {}, "ok"},
        {"one rest a tick short", true, [](auto& rests) { rests[0].end -= 1; }, differs},
        {"one rest of another kind", true, [](auto& rests) { rests[1].kind = 3; }, differs},
        {"a disabled section played as N.C.", false, [](auto& rests) { rests[1].kind = 0; }, differs},
        {"a missing rest", true, [](auto& rests) { rests.pop_back(); }, differs},
        {"a rest nothing maps to", true,
         [](auto& rests) {
             // The extra rest begins at 11520, where the last occurrence ends. The mapped rests
             // all still match, which is why this gets a message of its own.
             rests.push_back({3 * bar, 3 * bar + 1, 0});
         },
         "chart guitar silence contains an uncaptured rest"},
    };
    for (const auto& c : cases) {
        SilentCapture fixture(guitar_capture_kind::chart_clock, c.b_enabled);
        c.edit(fixture.source.performance.rests);
        EXPECT_EQ(text_of(check_chart_guitar_silence(fixture.source)), c.text) << c.name;
    }
    // A chart-clock guitar that stayed silent is accepted on its schema-1 part through this check.
    SilentCapture chart(guitar_capture_kind::chart_clock);
    EXPECT_EQ(text_of(validate_captured_guitar_source(chart.source)), "ok");
    // Moving the seam from 3840 to 3839 leaves the two rests contiguous and covering the whole
    // song. It must still fail, because rests are matched one by one and not by their total
    // coverage.
    chart.source.performance.rests[0].end -= 1;
    chart.source.performance.rests[1].start -= 1;
    EXPECT_EQ(text_of(validate_captured_guitar_source(chart.source)), differs);
}

TEST(CapturedGuitarSource, AgreesWithThePlanThatHoldsIt) {
    const std::string clocks = "captured guitar and accompaniment clocks/revisions disagree";
    const std::string requested = "captured guitar source disagrees with its requested membership/renderer/setup";
    struct Case {
        const char* name;
        std::function<void(AccompanimentPlan&)> edit;
        std::string text;
    };
    // Clock values are compared exactly: the next representable tempo is already refused. Of the
    // setup, the capo must agree, while intensity may differ from what was captured.
    const Case cases[] = {
        {"as stored", [](AccompanimentPlan&) {}, "ok"},
        {"schema 4 without seeds or slow practice",
         [](AccompanimentPlan& p) { p.schema_version = plan_schema::sampled_seeds; }, clocks},
        {"schema 4 in slow practice",
         [](AccompanimentPlan& p) {
             // Compared with the row above, only the slow practice revision is added, and that is
             // enough to make this schema acceptable.
             p.schema_version = plan_schema::sampled_seeds;
             p.options.slow_practice = slow_practice_revision;
         },
         "ok"},
        {"schema 6 without a chart clock", [](AccompanimentPlan& p) { p.schema_version = plan_schema::chart_clock; },
         clocks},
        {"schema 5 without a rhythm capture",
         [](AccompanimentPlan& p) { p.schema_version = plan_schema::rhythm_capture; }, clocks},
        {"a tempo one bit away", [](AccompanimentPlan& p) { p.tempo = std::nextafter(p.tempo, 1000.0f); }, clocks},
        {"another resolution", [](AccompanimentPlan& p) { p.ticks_per_quarter = 480; }, clocks},
        {"another length", [](AccompanimentPlan& p) { p.length_ticks += bar; }, clocks},
        {"no requested guitar", [](AccompanimentPlan& p) { p.options.guitar.reset(); }, requested},
        {"another renderer", [](AccompanimentPlan& p) { p.options.guitar->renderer = 1; }, requested},
        {"another capo", [](AccompanimentPlan& p) { p.options.guitar->setup.capo = 1; }, requested},
        {"another intensity only", [](AccompanimentPlan& p) { p.options.guitar->setup.intensity = 0.1f; }, "ok"},
        {"a section asking for no guitar",
         [](AccompanimentPlan& p) {
             // B was captured with a guitar part, but these settings leave its guitar empty, so
             // requested and captured membership no longer match.
             p.sections.emplace("B", BandSettings{"rock", std::nullopt, GenerationOptions{}});
         },
         requested},
    };
    for (const auto& c : cases) {
        SilentCapture fixture;
        c.edit(fixture.plan);
        EXPECT_EQ(text_of(check_guitar_capture_consistency(*fixture.plan.guitar_source, fixture.plan)), c.text)
            << c.name;
    }
    // With both sections disabled no capture holds a part, so there is nothing to compare with the
    // requested setup and the check gives this case its own message.
    const SilentCapture all_disabled(guitar_capture_kind::assembled, false, false);
    EXPECT_EQ(text_of(check_guitar_capture_consistency(*all_disabled.plan.guitar_source, all_disabled.plan)),
              "an all-disabled guitar has no captured part");
}

// The shared note budget counts every captured part: 65536 notes pass, one more fails.
TEST(CapturedGuitarSource, TheCapturedNotesShareOneBudget) {
    const auto at_budget = test_plans::captured_source_with_notes(max_captured_guitar_notes);
    const auto over_budget = test_plans::captured_source_with_notes(max_captured_guitar_notes + 1);
    // Both helpers must have produced a source before either is dereferenced below.
    ASSERT_TRUE(at_budget && over_budget);
    EXPECT_EQ(text_of(validate_captured_guitar_source(*at_budget)), "ok");
    EXPECT_EQ(text_of(validate_captured_guitar_source(*over_budget)), "captured guitar sources exceed the note budget");
}

}  // namespace
}  // namespace tarvel::arranger
