/*
 * Runs the guitar capture over compiled charts and compares the captures it gives, or the exact
 * refusal text, with what is expected. Capture holds a chart, its performance and the guitar
 * options; run() reads them when called, so a test constructs one, edits members and then runs it.
 * The performance is compiled once in the constructor, so a later edit of the chart reaches only
 * the song unless the test compiles again. For the guitar lock, previous_with turns the captures
 * of a first run into the earlier plan of a second one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "arranger-core/guitar/source_capture.hpp"
#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/guitar_band.hpp"

namespace tarvel::arranger {
namespace {

using test_guitar::Layout;

const StyleManifest& rock() { return lookup_style(global_style_registry(), "rock")->get(); }

// A chart in a layout, compiled, and captured with one band settings for every section unless a
// section's own settings are given.
struct Capture {
    test_guitar::LayoutChart chart;
    sequencer::PerformedSong performed;
    GenerationOptions options;

    explicit Capture(Layout layout, float tempo = 110.0f, std::uint64_t bars = 2)
        : chart(layout_chart(layout, tempo, bars)) {
        auto compiled = sequencer::compile_performance(chart.song, chart.sequence);
        // The fatal ASSERT macros cannot be used in a constructor, so a failure is recorded here
        // and construction goes on with an empty performance.
        if (!compiled) ADD_FAILURE() << sequencer::to_string(compiled.error());
        performed = std::move(compiled).value_or(sequencer::PerformedSong{});
        auto guitar = test_guitar::guitar_role_options(rock());
        if (!guitar) ADD_FAILURE() << to_string(guitar.error());
        options = guitar.value_or(GenerationOptions{});
    }

    static test_guitar::LayoutChart layout_chart(Layout layout, float tempo, std::uint64_t bars) {
        test_charts::ChartShape shape;
        shape.tempo = tempo;
        shape.bars = bars;
        return test_guitar::layout_chart(shape, layout);
    }

    BandSettings settings_with(const GenerationOptions& with) const { return {"rock", rock(), with}; }

    std::expected<GuitarSourceCaptures, std::string> run(
        const BandSettingsMap& sections = {}, PlayedGuitarControls played = PlayedGuitarControls::Absent,
        const std::optional<AccompanimentPlan>& previous = std::nullopt) const {
        return capture_guitar_source(chart.song, performed, settings_with(options), sections, played, previous);
    }
};

std::string text_of(const std::expected<GuitarSourceCaptures, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

// A previous plan that carries exactly these captures.
AccompanimentPlan previous_with(const GuitarSourceCaptures& captured) {
    AccompanimentPlan plan;
    plan.guitar_source = CapturedGuitarSource{};
    // Only the captures are carried over; the sources map of the first run is not put in the plan,
    // so the lock has to work from the captures alone.
    plan.guitar_source->captures = captured.captures;
    return plan;
}

TEST(GuitarSourceCapture, EachSourceSectionIsCapturedOnceInOccurrenceOrder) {
    const Capture aaba(Layout::AABA);
    const auto captured = aaba.run();
    ASSERT_TRUE(captured.has_value()) << captured.error();
    ASSERT_EQ(captured->captures.size(), 2u);
    ASSERT_EQ(captured->sources.size(), 2u);
    for (const auto& [key, capture] : captured->captures) {
        const CanonicalGuitarSource& source = captured->sources.at(key);
        ASSERT_TRUE(capture.performance && source.performance) << key;
        EXPECT_TRUE(guitar_records_equal(*capture.performance, *source.performance)) << key;
        EXPECT_EQ(capture.start_tick, source.start) << key;
        EXPECT_EQ(capture.end_tick, source.end) << key;
        EXPECT_TRUE(reverify_guitar_admission(*capture.performance).has_value()) << key;
        // The section's seed is a plain sum: base seed 100 with take offset 5 would plan with 105.
        EXPECT_EQ(capture.configuration->setup.seed, aaba.options.base_seed + aaba.options.take_offsets.guitar);
    }
    const auto& a = captured->captures.at(std::string(test_guitar::section_a));
    EXPECT_EQ(a.start_tick, 0u);
    EXPECT_EQ(a.end_tick, aaba.chart.song.sections[0].end_tick);
}

// Only the exact symbol N.C. counts as silence and skips the planner; case and blanks are not
// normalised. The two other spellings tried here come out silent too, but by way of the planner,
// and a song with no chords is refused since nothing covers its length.
TEST(GuitarSourceCapture, NoChordSectionsAreSilentWithoutPlanning) {
    struct Case {
        const char* name;
        const char* symbol;  // every chord of the one section; empty = no chords
        std::string text;
        bool planned;  // went to the planner (which reads unknown labels as rests)
    };
    const Case cases[] = {
        {"exact N.C.", "N.C.", "ok", false},
        {"lower-case n.c. goes to the planner", "n.c.", "ok", true},
        {"N.C. with blanks goes to the planner", " N.C.", "ok", true},
        {"no chord at all", "", "guitar performance: harmonic silence must cover the complete source", false},
    };
    for (const auto& c : cases) {
        Capture single(Layout::Single);
        auto& chords = single.chart.song.chords;
        if (std::string_view(c.symbol).empty()) chords.clear();
        for (auto& chord : chords) {
            chord.symbol = c.symbol;
            chord.kind = sequencer::ChordKind::FreeLabel;
        }
        // The constructor compiled the untouched chart, so without this the performance would
        // still be that of the old chords.
        single.performed = *sequencer::compile_performance(single.chart.song, single.chart.sequence);
        const auto captured = single.run();
        ASSERT_EQ(text_of(captured), c.text) << c.name;
        // The refused row has passed its text check by now and has no part to look at, so its
        // planned value is never read.
        if (!captured) continue;
        const GuitarPerformance& part = *captured->captures.begin()->second.performance;
        EXPECT_TRUE(part.notes.empty()) << c.name;
        // An unplanned silence has neither notes nor sources, whereas the planner leaves source
        // entries even when it writes no note. That is how the two ways to an empty part are told
        // apart.
        EXPECT_EQ(!part.sources.empty(), c.planned) << c.name;
        EXPECT_EQ(is_uncontrolled_contiguous_source(part), !c.planned) << c.name;
    }
}

TEST(GuitarSourceCapture, RefusalsOfAFreshCapture) {
    GenerationOptions legacy = Capture(Layout::Single).options;
    legacy.guitar->revision = 1;
    legacy.guitar->renderer = 0;
    legacy.guitar->setup.playing_mode = no_playing_mode;
    struct Case {
        const char* name;
        std::function<void(Capture&, PlayedGuitarControls&)> edit;
        std::string text;
    };
    // The first row shows that the legacy guitar is accepted by itself, so the last three refusals
    // come from what each adds to it. The missing-section row renames the song's section after
    // compilation, so the performance still plays the old id and the song no longer has it.
    const Case cases[] = {
        {"a legacy guitar", [&](Capture& c, auto&) { c.options = legacy; }, "ok"},
        {"a section the song does not have", [](Capture& c, auto&) { c.chart.song.sections[0].id = "elsewhere"; },
         "Guitar refers to a missing canonical source section."},
        {"played controls over a legacy guitar",
         [&](Capture& c, PlayedGuitarControls& played) {
             c.options = legacy;
             played = PlayedGuitarControls::Present;
         },
         "Played guitar controls require the catalog guitar capture and its matching physical admission."},
        {"ALT TIME with a legacy guitar",
         [&](Capture& c, auto&) {
             c.options = legacy;
             c.options.alt_time = AltTime::HalfTime;
         },
         "Guitar does not yet support ALT TIME; choose normal time or disable guitar for this source. The "
         "existing song and tracks are retained."},
        {"a chart pulse with a legacy guitar",
         [&](Capture& c, auto&) {
             c.options = legacy;
             c.options.chart_meter = ChartMeterInterpretation{};
         },
         "The chart pulse clock requires a captured catalog guitar source. The existing source is retained."},
    };
    for (const auto& k : cases) {
        Capture capture(Layout::Single);
        PlayedGuitarControls played = PlayedGuitarControls::Absent;
        k.edit(capture, played);
        EXPECT_EQ(text_of(capture.run({}, played)), k.text) << k.name;
    }
}

// Under the guitar lock a section keeps its earlier part while everything it was planned on is
// unchanged; only its seed and touch may differ.
TEST(GuitarSourceCapture, TheLockKeepsThePreviousPartOrRefusesInOrder) {
    const Capture base(Layout::AABA);
    const auto first = base.run();
    ASSERT_TRUE(first.has_value()) << first.error();
    const AccompanimentPlan previous = previous_with(*first);
    const std::string incompatible =
        "The locked guitar source has incompatible harmony, clock, tuning, physical limits or renderer. Unlock "
        "guitar before changing those inputs.";
    // The rows that use this key damage only B's entry in the earlier plan, so they show that one
    // section that cannot be kept refuses the whole capture.
    const std::string key_b(test_guitar::section_b);
    struct Case {
        const char* name;
        std::function<void(Capture&, std::optional<AccompanimentPlan>&)> edit;
        std::string text;
    };
    // The tempo and chord rows change only chart.song: the performance is still the one compiled
    // at tempo 110, as in the first run, so the lock has to detect the change from the song
    // itself. The capo, tuning, renderer and chart pulse rows change the options instead, and all
    // of these share one refusal text.
    const Case cases[] = {
        {"nothing changed", [](auto&, auto&) {}, "ok"},
        {"another intensity and take",
         [](Capture& c, auto&) {
             c.options.intensity = 0.3f;
             c.options.take_offsets.guitar = 5;
         },
         "ok"},
        {"no previous plan", [](auto&, auto& p) { p.reset(); },
         "The locked guitar source has no captured previous performance."},
        {"a previous plan without this section", [&](auto&, auto& p) { p->guitar_source->captures.erase(key_b); },
         "The locked guitar source has no captured previous performance."},
        {"the guitar now disabled", [](Capture& c, auto&) { c.options.guitar.reset(); },
         "A disabled guitar source cannot preserve an enabled guitar lock."},
        {"a previous disabled section",
         [&](auto&, auto& p) { p->guitar_source->captures.at(key_b).configuration.reset(); },
         "The previous guitar source was disabled."},
        {"a previous section without its part",
         [&](auto&, auto& p) { p->guitar_source->captures.at(key_b).performance.reset(); },
         "The locked guitar source has no score."},
        {"another capo", [](Capture& c, auto&) { c.options.guitar->setup.capo = 2; }, incompatible},
        {"another tuning", [](Capture& c, auto&) { c.options.guitar->setup.open_strings[0] = 38; }, incompatible},
        {"another renderer", [](Capture& c, auto&) { c.options.guitar->renderer = 1; }, incompatible},
        {"another tempo", [](Capture& c, auto&) { c.chart.song.tempo = 111.0f; }, incompatible},
        {"another chord", [](Capture& c, auto&) { c.chart.song.chords.back().symbol = "F"; }, incompatible},
        {"a chart pulse now", [](Capture& c, auto&) { c.options.chart_meter = ChartMeterInterpretation{}; },
         incompatible},
    };
    for (const auto& c : cases) {
        Capture locked(Layout::AABA);
        // Copied for each row because the edits erase or reset entries, which would otherwise
        // spoil the shared plan for later rows.
        std::optional<AccompanimentPlan> earlier = previous;
        c.edit(locked, earlier);
        // Set after the edit, so the lock is on in every row whatever the edit did to the options.
        locked.options.locks.guitar = 1;
        const auto captured = locked.run({}, PlayedGuitarControls::Absent, earlier);
        ASSERT_EQ(text_of(captured), c.text) << c.name;
        if (captured) {
            // Compared with the first run and not with a new plan: in the take row the options now
            // ask for offset 5, yet the earlier captures must come back unchanged.
            EXPECT_EQ(captured->captures, first->captures) << c.name;
        }
    }
}

TEST(GuitarSourceCapture, ASectionWithoutGuitarIsCapturedDisabled) {
    const Capture aaba(Layout::AABA);
    GenerationOptions silent = aaba.options;
    silent.guitar.reset();
    const BandSettingsMap sections = {{std::string(test_guitar::section_b), aaba.settings_with(silent)}};
    const auto captured = aaba.run(sections);
    ASSERT_TRUE(captured.has_value()) << captured.error();
    const auto& b = captured->captures.at(std::string(test_guitar::section_b));
    // A disabled section is still recorded, with its tick range but with neither part nor
    // configuration. The lock test above treats a missing configuration as a section that was
    // disabled.
    EXPECT_FALSE(b.performance.has_value());
    EXPECT_FALSE(b.configuration.has_value());
    EXPECT_EQ(b.start_tick, aaba.chart.song.sections[1].start_tick);
    EXPECT_FALSE(captured->sources.at(std::string(test_guitar::section_b)).performance.has_value());
}

// Two long sections, each within what one planned part may hold, together exceed the notes one
// song's guitar may capture.
TEST(GuitarSourceCapture, TheSectionsShareOneNoteBudget) {
    // The tempo is the default, given only to reach the bar count. The 1700 bars must keep each
    // section under its own limit while the two together pass the shared one; a change to how
    // densely the planner writes may need another length.
    const Capture big(Layout::AABA, 110.0f, 1700);
    EXPECT_EQ(text_of(big.run()), "Canonical guitar sources exceed the shared note budget.");
}

}  // namespace
}  // namespace tarvel::arranger
