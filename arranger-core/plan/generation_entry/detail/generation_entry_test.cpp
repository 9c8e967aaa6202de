// The generation entries and their adapters: which requests each refuses and in which order, the
// ALT TIME road and its map-back, track locks against a previous plan, and that every call works
// on copies and gives the same plan for the same input.

#include "arranger-core/plan/generation_entry/generation_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "arranger-core/plan/generation_entry/alt_time.hpp"
#include "arranger-core/plan/generation_entry/detail/compatibility_adapter.hpp"
#include "arranger-core/plan/section_arrangement/strip_keyboard.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::Song;

// The style most cases here run on; it is also the default argument of `generate`, so a test names
// a style only when it needs another one.
const StyleId rock{"rock"};

// Success becomes the empty string, so a table row that expects an empty text asserts that
// composition succeeds, and a failed EXPECT_EQ prints the refusal itself.
std::string text_of(const std::expected<AccompanimentPlan, GenerationError>& result) {
    return result ? std::string() : format_generation_error(result.error());
}

// Runs the from-scratch entry on the global registry. Locked tracks are refused on this road, so
// the lock tests call the regenerate entry directly.
std::expected<AccompanimentPlan, GenerationError> generate(const Song& song, const GenerationOptions& options,
                                                           const StyleId& style = rock) {
    return generate_accompaniment_for_style(song, style, options, global_style_registry());
}

// The first registered style that plays 4/4 at `tempo`.
StyleId style_playing(float tempo) {
    const StyleRegistry& registry = global_style_registry();
    for (const StyleId& id : registry.ids) {
        const StyleManifest& manifest = registry.registered.at(id);
        // Both ends of the range count: a style whose maximum is exactly 200 BPM plays 200. The
        // first match in registry order is returned.
        if (manifest.tempo.minimumBpm <= tempo && tempo <= manifest.tempo.maximumBpm) return id;
    }
    // Without a match the caller still gets a valid id, and the generation call then reports
    // whatever rock makes of that tempo.
    return rock;
}

// Each row breaks a valid song or valid options and expects the exact refusal text. Rows that
// break two rules at once pin the order of the checks, because only the first failure is reported;
// moving a check in the adapters changes which text appears.
TEST(GenerateAccompaniment, RefusesInTheAdaptersOrder) {
    struct Case {
        const char* name;
        std::function<void(Song&, GenerationOptions&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"track locks need a previous plan", [](Song&, GenerationOptions& o) { o.locks.bass = 1; },
         "invalid generation options: track locks require regenerate_accompaniment_for_style and a "
         "previous plan"},
        {"a guitar lock alone is judged by the adapter", [](Song&, GenerationOptions& o) { o.locks.guitar = 1; },
         "invalid generation options: guitar requires explicit shared planner/source composition"},
        {"slow practice with a chart pulse gives the chart-pulse text",
         [](Song&, GenerationOptions& o) {
             // Two refusals apply here. Slow practice alone gives the slow-practice text in a
             // later row, so the chart-pulse text shows that the chart check comes first.
             o.slow_practice = 1;
             o.chart_meter = ChartMeterInterpretation{};
         },
         "invalid generation options: chart pulse generation requires its explicit captured source adapter"},
        {"a pattern level outside its code",
         [](Song&, GenerationOptions& o) { o.drum_pattern_level = PatternLevel{9}; },
         "invalid generation options: drum_pattern_level out of range"},
        {"a bass touch mode outside its code", [](Song&, GenerationOptions& o) { o.bass_touch_mode = 7; },
         "invalid generation options: bass_touch_mode out of range"},
        {"slow practice alone", [](Song&, GenerationOptions& o) { o.slow_practice = 1; },
         "invalid generation options: slow-practice generation requires the explicit source-aware adapter"},
        {"a guitar with keyboard mode 0 gives the keyboard text",
         [](Song&, GenerationOptions& o) {
             // The guitar and the keyboard mode are both refusable here, and the expected text
             // shows the keyboard is judged before the guitar.
             o.guitar = GuitarConfiguration{};
             o.keyboard_mode = 0;
         },
         "invalid generation options: keyboard requires explicit shared planner/source composition"},
        {"a meter map",
         [](Song& s, GenerationOptions&) {
             s.schema = 3;
             s.meter_map = {sequencer::MeterPoint{{}, test_plans::bar, 0, 3, 4}};
             s.length_ticks = 3 * test_plans::bar + 3 * 2880;
         },
         "invalid song model: meter maps and playback instructions require a meter-aware generation "
         "adapter; this compatibility generator cannot discard musical timing"},
        {"no chord parses",
         [](Song& s, GenerationOptions&) {
             // Every chord has to be spoiled, because a single chord that parses is enough harmony
             // for a whole song.
             for (auto& chord : s.chords) {
                 chord.symbol = "H#";
                 chord.kind = sequencer::ChordKind::FreeLabel;
             }
         },
         "invalid song model: at least one supported chord is required to generate accompaniment"},
        {"a song without chords", [](Song& s, GenerationOptions&) { s.chords.clear(); },
         "invalid song model: at least one supported chord is required to generate accompaniment"},
        {"every chord an explicit no-chord in mixed case composes",
         [](Song& s, GenerationOptions&) {
             // A no-chord is a supported symbol, unlike the unparsable one above, so a song made
             // only of them still composes. The mixed case shows that the spelling is matched
             // without regard to case.
             for (auto& chord : s.chords) {
                 chord.symbol = "n.C.";
                 chord.kind = sequencer::ChordKind::FreeLabel;
             }
         },
         ""},
        {"half time over a chord at an odd tick",
         [](Song& s, GenerationOptions& o) {
             // The start moves one tick later and the length loses that tick, so the chord still
             // ends where it did and only its start becomes odd. Half time has to halve written
             // ticks, and an odd one such as 1921 would land on 960.5, which no tick can hold.
             s.chords[1].start_tick += 1;
             s.chords[1].length_ticks -= 1;
             o.alt_time = AltTime::HalfTime;
         },
         "invalid generation options: Half-time would lose a chord or section boundary at this tick "
         "resolution"},
    };
    for (const Case& c : cases) {
        // A fresh song and fresh options for each row keep one row's change from leaking into the
        // next.
        Song song = test_plans::default_chart_song();
        GenerationOptions options;
        c.change(song, options);
        EXPECT_EQ(text_of(generate(song, options)), c.expected) << c.name;
    }
}

// Doubling 200 BPM asks for 400. The style is picked to play 200 itself, so the refusal comes from
// the doubled song and not from the style's own range. Only the start of the text is compared,
// since the rest is the wording of the song model's check.
TEST(GenerateAccompaniment, DoubleTimePastTheSongTempoRangeIsUnavailable) {
    const Song song = test_plans::default_chart_song(4, 200.0f);
    GenerationOptions options;
    options.alt_time = AltTime::DoubleTime;
    const std::string text = text_of(generate(song, options, style_playing(200.0f)));
    EXPECT_TRUE(text.starts_with("invalid generation options: ALT TIME is unavailable: invalid song model: ")) << text;
}

TEST(GenerateAccompaniment, WorksOnCopiesAndIsDeterministic) {
    const Song song = test_plans::default_chart_song();
    // A copy taken before the calls, so the comparison below would show a generator that wrote to
    // its input.
    const Song before = song;
    GenerationOptions options;
    options.bass_touch_mode = 3;
    options.drum_touch_mode = 1;
    auto first = generate(song, options);
    auto second = generate(song, options);
    ASSERT_TRUE(first) << text_of(first);
    EXPECT_EQ(song, before);
    EXPECT_EQ(*first, *second);
    EXPECT_FALSE(first->bass.empty());
    EXPECT_FALSE(first->drums.empty());
    EXPECT_EQ(first->style_id, "rock");
    // A plan from scratch holds drums and bass without any capture, so it needs no schema beyond
    // the plain one.
    EXPECT_EQ(first->schema_version, plan_schema::plain);
    EXPECT_TRUE(validate_accompaniment_plan(*first));
}

// Locks the bass, asks for another take of both parts, and checks each part against its own
// reference: the bass against the previous plan and the drums against an unlocked generation.
TEST(RegenerateAccompaniment, ALockedBassIsCopiedAndTheDrumsAreFresh) {
    const Song song = test_plans::default_chart_song();
    GenerationOptions options;
    auto previous = generate(song, options);
    ASSERT_TRUE(previous) << text_of(previous);
    // The reference is a clone made before regenerating; comparing with it later shows that the
    // previous plan was only read.
    const AccompanimentPlan kept = clone_accompaniment_plan(*previous);

    options.locks.bass = 1;
    options.take_offsets.drums = 7;
    // The bass is given a new take as well, so the equality below proves that the lock overrides
    // the take offset.
    options.take_offsets.bass = 7;
    auto again = regenerate_accompaniment_for_style(song, rock, options, *previous, global_style_registry());
    ASSERT_TRUE(again) << text_of(again);
    EXPECT_EQ(*previous, kept);
    EXPECT_EQ(again->bass, previous->bass);
    // Same drum take, no lock and no bass offset. Equal drums therefore show that the drum part
    // does not depend on how the bass was obtained; a shared random state between the parts would
    // break this.
    GenerationOptions fresh;
    fresh.take_offsets.drums = 7;
    auto fresh_drums = generate(song, fresh);
    ASSERT_TRUE(fresh_drums);
    EXPECT_EQ(again->drums, fresh_drums->drums);

    // Only the tempo differs from the song the locked plan was made for, and that alone refuses
    // the lock: kept events are copied as they are, not fitted to a new clock.
    Song faster = song;
    faster.tempo = 107.0f;
    EXPECT_EQ(text_of(regenerate_accompaniment_for_style(faster, rock, options, *previous, global_style_registry())),
              "locked accompaniment is incompatible: tempo, meter, resolution, and length must match the song");
}

// Rebuilds by hand the steps expected for a compatibility style, composition followed by bass
// touch, and compares the result with the entry's bass. An extra finishing step on this road would
// make the two differ.
TEST(FinishCatalogBass, AStyleWithoutACatalogRecipeGetsBassTouchOnly) {
    const StyleRegistry& registry = global_style_registry();
    ASSERT_FALSE(registry.compatibility.empty());
    const auto& [id, manifest] = *registry.compatibility.begin();
    // The premise of the test. If the first compatibility style gained a catalog recipe, the
    // comparison below would no longer be about this road.
    ASSERT_FALSE(manifest.engine.catalogRecipe);
    // Keeps 106 BPM when the style allows it and otherwise takes the nearest end of its range; a
    // range of 110 to 140 gives 110. The tempo is then never the reason for a refusal.
    const Song song =
        test_plans::default_chart_song(8, std::clamp(106.0f, manifest.tempo.minimumBpm, manifest.tempo.maximumBpm));
    GenerationOptions options;
    options.bass_touch_mode = 2;
    auto plan = generate(song, options, id);
    ASSERT_TRUE(plan) << text_of(plan);
    auto composed = compose_compatibility_plan(song, assemble_generation_style(id, manifest), options, std::nullopt,
                                               GenerationScope::Song, 1.0f);
    ASSERT_TRUE(composed);
    ASSERT_TRUE(apply_bass_touch(song, *composed, std::nullopt));
    EXPECT_EQ(plan->bass, composed->bass);
    // The untouched composition has to differ, or the equality above would also hold if bass touch
    // did nothing.
    EXPECT_NE(plan->bass, compose_compatibility_plan(song, assemble_generation_style(id, manifest), options,
                                                     std::nullopt, GenerationScope::Song, 1.0f)
                              ->bass);
}

// The whole-song entry refuses a song without a playable chord, but a section may be silent within
// a larger composition, so the same harmony succeeds here with an empty bass.
TEST(GenerateSection, ASectionWithoutHarmonyKeepsOnlyTheCatalogDrums) {
    Song song = test_plans::default_chart_song();
    for (auto& chord : song.chords) {
        chord.symbol = "?";
        chord.kind = sequencer::ChordKind::FreeLabel;
    }
    const StyleManifest manifest = lookup_style(global_style_registry(), "rock")->get();
    auto plan = generate_section_for_style(song, manifest, GenerationOptions{}, std::nullopt);
    ASSERT_TRUE(plan) << text_of(plan);
    EXPECT_TRUE(plan->bass.empty());
    EXPECT_FALSE(plan->drums.empty());
    // Guards the `back()` below, which is undefined on an empty list.
    ASSERT_FALSE(plan->explanations.empty());
    // The explanation is expected last, after any the composition added before it.
    EXPECT_EQ(plan->explanations.back(),
              "This section has no supported harmony; bass stays silent while the written drum part continues.");
}

// Each row gives a span on the composing clock and the span it must become on the written one. The
// song length bounds the result, and a mapped span keeps at least one tick.
TEST(AltTime, MapsSpansBackOntoTheWrittenTimeline) {
    struct Case {
        const char* name;
        AltTime mode;
        std::uint64_t start, length, song_length;
        std::uint64_t mapped_start, mapped_length;
    };
    // Traced by row: 1001 becomes (1001 + 1) / 2 = 501; 100 and 50 double to 200 and 100; 20000
    // halves to 10000 and its zero length is raised to 1; 8000 doubles to 16000, past the end at
    // 15360, so it is pulled back to the last tick, 15359, with one tick left.
    const Case cases[] = {
        {"double time halves, rounding up", AltTime::DoubleTime, 1001, 10, 15360, 501, 5},
        {"half time doubles", AltTime::HalfTime, 100, 50, 15360, 200, 100},
        {"an empty mapped span gets one tick", AltTime::DoubleTime, 20000, 0, 15360, 10000, 1},
        {"a span past the end is clamped into it", AltTime::HalfTime, 8000, 100, 15360, 15359, 1},
        {"off leaves it", AltTime::Off, 7, 3, 15360, 7, 3},
    };
    for (const Case& c : cases) {
        const auto [start, length] = map_alt_time_span(c.mode, c.start, c.length, c.song_length);
        EXPECT_EQ(start, c.mapped_start) << c.name;
        EXPECT_EQ(length, c.mapped_length) << c.name;
    }
}

TEST(AltTime, MapBackKeepsTheDrumPartInPartOrder) {
    // Under double time a ride at 2k-1 and a snare at 2k both land on k.
    const Song song = test_plans::default_chart_song();
    // Puts the plan on the double-time clock by hand: twice the ticks at twice the tempo, which is
    // the state the map-back expects to receive.
    AccompanimentPlan plan = test_plans::plain_plan();
    plan.length_ticks *= 2;
    plan.tempo = song.tempo * 2.0f;
    plan.drums = {test_plans::drum_hit(1999, DrumKind::Ride), test_plans::drum_hit(2000, DrumKind::Snare)};
    ASSERT_TRUE(map_alt_time_plan_back(AltTime::DoubleTime, song, plan));
    ASSERT_EQ(plan.drums.size(), 2u);
    // (1999 + 1) / 2 and 2000 / 2 both give 1000. With equal starts the kind decides, so the snare
    // now precedes the ride that was earlier before mapping; without sorting again after the
    // mapping the part would be out of order.
    EXPECT_EQ(plan.drums[0].start, 1000u);
    EXPECT_EQ(plan.drums[0].kind, DrumKind::Snare);
    EXPECT_EQ(plan.drums[1].kind, DrumKind::Ride);
    EXPECT_EQ(plan.tempo, song.tempo);
    EXPECT_EQ(plan.length_ticks, song.length_ticks);
}

// Composes at an effective 50 and 200 BPM from a song written at 100. The clock must come back as
// written, while the options still record the mode, since the plan's tempo no longer shows it.
TEST(AltTime, HalfAndDoubleTimeComposeOnTheWrittenClock) {
    const Song song = test_plans::default_chart_song(8, 100.0f);
    for (AltTime mode : {AltTime::HalfTime, AltTime::DoubleTime}) {
        GenerationOptions options;
        options.alt_time = mode;
        auto plan = generate(song, options);
        ASSERT_TRUE(plan) << text_of(plan);
        EXPECT_EQ(plan->length_ticks, song.length_ticks);
        EXPECT_EQ(plan->tempo, song.tempo);
        EXPECT_EQ(plan->options.alt_time, mode);
        EXPECT_TRUE(std::ranges::is_sorted(plan->drums, {}, [](const DrumHit& h) {
            return std::pair{h.start, h.kind};
        }));
    }
}

TEST(StripKeyboardFromPlan, RestoresTheUnderlyingSchemaAndDisablesTheKeyboard) {
    // A sectioned plan stores options twice, for the plan and for section A. Both get the same
    // keyboard settings, so a strip that cleared only one set would be caught.
    AccompanimentPlan plan = test_plans::sectioned_plan({{"A", 2}});
    plan.schema_version = plan_schema::keyboard;
    // The keyboard part remembers the schema the plan had before it was added; stripping has to
    // read this value before it drops the part.
    plan.keyboard.emplace().previous_schema = 2;
    for (GenerationOptions* options : {&plan.options, &plan.sections.at("A").options}) {
        options->keyboard_mode = 1;
        options->locks.keyboard = 1;
        options->take_offsets.keyboard = 4;
        options->intensity_modes.keyboard = 2;
        options->part_controls.keyboard.fill = 9;
        options->keyboard_hand = 2;
    }
    strip_keyboard_from_plan(plan);
    EXPECT_FALSE(plan.keyboard);
    EXPECT_EQ(plan.schema_version, 2u);
    // The keyboard fields return to their neutral values, which is 1 for the intensity mode and
    // not 0. The hand keeps its 2: it is left alone by the strip.
    for (const GenerationOptions* options : {&plan.options, &plan.sections.at("A").options}) {
        EXPECT_EQ(options->keyboard_mode, keyboard_disabled);
        EXPECT_EQ(options->locks.keyboard, 0);
        EXPECT_EQ(options->take_offsets.keyboard, 0u);
        EXPECT_EQ(options->intensity_modes.keyboard, 1);
        EXPECT_EQ(options->part_controls.keyboard, PartControls{});
        EXPECT_EQ(options->keyboard_hand, 2);
    }
    // The remaining plan must stand by itself, with its schema, options and absent keyboard in
    // agreement.
    EXPECT_TRUE(validate_accompaniment_plan(plan));
}

}  // namespace
}  // namespace tarvel::arranger
