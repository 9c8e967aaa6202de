/*
 * Checks that preparing a score composes no more than needed and that caching does not change the
 * result. A fake composer counts its calls, so the fixture tests can compare the number of
 * compositions with what the cache should already know. The splice tests use small hand-made
 * scores whose ticks can be worked out, and the last test runs the real chart composer over three
 * scenes. Fixture tests share one cache across their own calls, so the order of requests inside a
 * test matters.
 */
#include "player-core/parts/region/score_preparation.hpp"

#include <gtest/gtest.h>

#include "player-core/compose/chart_compose.hpp"
#include "player-core/parts/expression/detail/shaping.hpp"
#include "test-support/session/fake_composer.hpp"

namespace tarvel::player {
namespace {

using test_support::FakeComposer;

constexpr PartProfile profile = drum_part_profile;

Settings settings_with(std::vector<Variation> variations = {}) {
    Settings settings = new_default_settings(profile);
    settings.variations = std::move(variations);
    return settings;
}

// GoogleTest builds a new fixture for each test, so the call count and the cache start empty every
// time.
class ScorePreparation : public ::testing::Test {
protected:
    // Goes through the shared cache and fails the test on an error. Tests that expect an error
    // call prepare_score themselves.
    std::shared_ptr<const PreparedScore> prepare(const Settings& settings) {
        auto score = prepare_score(profile, settings, cache, fake.composer());
        EXPECT_TRUE(score) << (score ? "" : score.error());
        return score ? *score : nullptr;
    }

    FakeComposer fake;
    ScoreCache cache;
};

TEST_F(ScorePreparation, SoundChangesComposeNothingAndReturnTheCachedScore) {
    Settings settings = settings_with();
    const auto first = prepare(settings);
    // Both edits are confined to the sound, which composition_key resets, so the key still
    // matches.
    settings.sound.kit.channels[0].db = -6;
    settings.sound.bypass = true;
    const auto second = prepare(settings);
    EXPECT_EQ(first.get(), second.get()) << "the same shared record";
    EXPECT_EQ(fake.calls(), 1);
}

TEST_F(ScorePreparation, ShapingReshapesTheCachedScoreWithoutAccumulating) {
    Settings settings = settings_with();
    const auto plain = prepare(settings);
    settings.shaping.balance = 1.0f;
    const auto once = prepare(settings);
    const auto twice = prepare(settings);
    EXPECT_EQ(fake.calls(), 1);
    EXPECT_NE(once.get(), plain.get());
    // The second call shapes the cached plain score again. Had the shaped score been cached, the
    // drums would have leaned twice.
    EXPECT_EQ(*once, *twice);
    EXPECT_EQ(*once, apply_shaping(*plain, 1.0f, 1.0f).value());
    EXPECT_EQ(*cache.score, *plain) << "shaped scores are never cached";
}

TEST_F(ScorePreparation, RegionsComposeOnlyTakesNeverComposed) {
    struct Step {
        const char* name;
        std::vector<Variation> variations;
        std::uint16_t bpm;
        int compositions;
    };
    // The steps build on each other. Step one composes takes 0 and 1, and step two extends the
    // cached score by take 2. Removing a region is no extension, so the score is spliced anew, but
    // from known takes. At 120 the chart key differs, so takes 0, 3 and 2 are all composed again.
    const Step steps[] = {
        {"base and one region", {{{0, 4}, 1}}, 106, 2},
        {"one more region composes one take", {{{0, 4}, 1}, {{4, 8}, 2}}, 106, 1},
        {"the same regions compose nothing", {{{0, 4}, 1}, {{4, 8}, 2}}, 106, 0},
        {"removing a region composes nothing", {{{0, 4}, 1}}, 106, 0},
        {"re-taking a region composes its new take", {{{0, 4}, 3}, {{4, 8}, 2}}, 106, 1},
        {"another tempo composes every take", {{{0, 4}, 3}, {{4, 8}, 2}}, 120, 3},
        {"the first tempo's takes are still known", {{{0, 4}, 1}}, 106, 0},
    };
    for (const Step& step : steps) {
        // The counter runs on across the steps, so each is judged by its difference.
        const int before = fake.calls();
        Settings settings = settings_with(step.variations);
        settings.bpm = step.bpm;
        // By the last step the cache has to hold seven takes, four at 106 and three at 120, with
        // take 1 the oldest. A composed_take_capacity below 7 would make that step compose.
        prepare(settings);
        EXPECT_EQ(fake.calls() - before, step.compositions) << step.name;
    }
}

// Whatever the cache held before, the same settings give the same notes as from an empty cache.
TEST_F(ScorePreparation, CachedTakesSpliceTheSameScoreAsFreshOnes) {
    // The sequence goes through the different routes: a changed last region, a return to an
    // earlier request, a removed region, and finally an added one that overlaps beats 8 to 10 of
    // the region before it.
    const std::vector<std::vector<Variation>> requests = {
        {{{0, 4}, 1}, {{8, 12}, 2}},  {{{0, 4}, 1}, {{8, 12}, 3}}, {{{0, 4}, 1}, {{8, 12}, 2}}, {{{8, 12}, 2}},
        {{{8, 12}, 2}, {{2, 10}, 3}},
    };
    for (const auto& variations : requests) {
        const auto warm = prepare(settings_with(variations));
        // A new cache for each request forces the full route, from the base take through every
        // region.
        ScoreCache fresh;
        const auto cold = prepare_score(profile, settings_with(variations), fresh, fake.composer());
        ASSERT_TRUE(warm && cold);
        EXPECT_EQ(*warm, **cold) << variations.size() << " regions, last take " << variations.back().take;
    }
}

TEST_F(ScorePreparation, KeepsTheTakesUsedLast) {
    // The loop runs one take past the capacity, so exactly one, take 0, has to go.
    for (std::uint32_t take = 0; take <= composed_take_capacity; ++take) {
        Settings settings = settings_with();
        settings.take = take;
        prepare(settings);
    }
    EXPECT_EQ(cache.takes.size(), composed_take_capacity);
    EXPECT_EQ(cache.takes.front().take, composed_take_capacity) << "the latest first";
    const int before = fake.calls();
    // The default settings ask for take 0 again, the one that was dropped.
    prepare(settings_with());
    EXPECT_EQ(fake.calls() - before, 1) << "the oldest take was let go";
}

TEST_F(ScorePreparation, FromTwoFreshCachesTheSameScore) {
    const Settings settings = settings_with({{{2, 6}, 5}});
    // Neither cache has seen these settings, so both scores are composed and spliced from nothing,
    // and their equality shows that the result is reproducible.
    ScoreCache other;
    const auto a = prepare(settings);
    const auto b = prepare_score(profile, settings, other, fake.composer());
    ASSERT_TRUE(b);
    EXPECT_EQ(*a, **b);
}

TEST_F(ScorePreparation, ErrorsLeaveTheCacheUnchanged) {
    // Fills the cache first, so there is something a failed call could damage.
    prepare(settings_with());
    const ScoreCache before = cache;
    fake.fail_with("Unknown scene");
    EXPECT_EQ(prepare_score(profile, settings_with({{{0, 4}, 1}}), cache, fake.composer()).error(), "Unknown scene");
    fake.fail_with(std::nullopt);
    // Here composing succeeds and the splice fails, so the error comes later than the one above.
    // The cache must still not have taken over the new key or score.
    EXPECT_EQ(prepare_score(profile, settings_with({{{60, 72}, 1}}), cache, fake.composer()).error(),
              "Mismatched performance region");
    EXPECT_EQ(cache.key, before.key);
    EXPECT_EQ(cache.score.get(), before.score.get());
    Settings bad = settings_with();
    // The key matches the cached one, so this error comes from the shaping step alone.
    bad.shaping.ring = 1.5f;
    EXPECT_EQ(prepare_score(profile, bad, cache, fake.composer()).error(), "Invalid gesture");
}

// The voice equals the note number, as in scored drum events.
NoteEvent drum(std::uint64_t start, std::uint64_t end, std::uint8_t key) {
    NoteEvent event;
    event.start = start;
    event.end = end;
    event.note = key;
    event.velocity = 100;
    event.voice = key;
    return event;
}

// A finished score of 16 beats at 960 ticks with a single chord segment. Scores built here agree
// in length, tempo and segments, so any two of them can be spliced.
PreparedScore drum_score(std::vector<NoteEvent> events) {
    PreparedScore score;
    score.events = std::move(events);
    score.length_ticks = 16 * 960;
    score.tempo_bpm = 106.0f;
    score.ticks_per_beat = 960;
    score.part = static_cast<std::uint8_t>(PartRole::Drums);
    score.segments = {{"G", 0, 16 * 960}};
    EXPECT_TRUE(finalize_score(score));
    return score;
}

TEST(SpliceRegionTake, TakesTheWindowFromTheTake) {
    // The window of beats 1 to 4 is 960 to 3840. The base kick at 960 starts exactly on its first
    // tick and is therefore removed, with no kick in the take to replace it.
    const PreparedScore base = drum_score({drum(0, 4000, 49), drum(960, 1200, 36), drum(5000, 5100, 38)});
    // The crash at 1920 falls inside the base crash held to 4000. The hat has another note number,
    // so nothing holds it back. The snare runs to 5000 and has to be cut.
    const PreparedScore take = drum_score({drum(1920, 2400, 49), drum(2880, 5000, 38), drum(1920, 2000, 42)});
    const auto spliced = splice_region_take(base, 1, 4, take);
    ASSERT_TRUE(spliced);
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint8_t>> notes;
    for (const NoteEvent& event : spliced->events) notes.emplace_back(event.start, event.end, event.note);
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint8_t>> expected{
        {0, 4000, 49},     // the base crash still rings, so the take's crash inside it is dropped
        {1920, 2000, 42},  // the take's hat
        {2880, 3840, 38},  // the take's snare, cut at the window end
        {5000, 5100, 38},  // the base after the window
    };
    EXPECT_EQ(notes, expected);
}

TEST(SpliceRegionTake, RefusesMismatchedRegions) {
    const PreparedScore base = drum_score({drum(0, 100, 36)});
    PreparedScore other_tempo = base;
    other_tempo.tempo_bpm = 107.0f;
    PreparedScore other_chords = base;
    other_chords.segments[0].symbol = "D";
    struct Case {
        const char* name;
        std::uint16_t first, end;
        const PreparedScore& take;
    };
    // The first two cases splice the base with itself, so the window alone is at fault: 4 to 4 is
    // empty, and beat 17 lies past the 16 beats. The other two use a valid window with one
    // differing field each.
    const Case cases[] = {
        {"empty window", 4, 4, base},
        {"beyond the song", 12, 17, base},
        {"another tempo", 0, 4, other_tempo},
        {"other chords", 0, 4, other_chords},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splice_region_take(base, c.first, c.end, c.take).error(), "Mismatched performance region") << c.name;
    }
}

TEST(SpliceRegionTake, GuitarGripsComeFromTheirSpans) {
    PreparedScore base;
    base.length_ticks = 4 * 960;
    base.tempo_bpm = 120.0f;
    base.ticks_per_beat = 960;
    base.part = static_cast<std::uint8_t>(PartRole::Guitar);
    PreparedScore take = base;
    // The window runs from 960 to 2880. The one base grip is split around it, and the take's two
    // grips, which meet at 1920, are each cut to the part inside. That gives four pieces of 960
    // ticks.
    base.grips = {{0, 4 * 960, {}, {1, 1, 1, 1, 1, 1}}};
    take.grips = {{0, 2 * 960, {}, {2, 2, 2, 2, 2, 2}}, {2 * 960, 4 * 960, {}, {3, 3, 3, 3, 3, 3}}};
    const auto spliced = splice_region_take(base, 1, 3, take);
    ASSERT_TRUE(spliced);
    ASSERT_EQ(spliced->grips.size(), 4u);
    const std::uint64_t ends[] = {960, 1920, 2880, 3840};
    const std::uint8_t pitches[] = {1, 2, 3, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(spliced->grips[i].end, ends[i]);
        // The pitch marks where a piece came from: 1 is the base, 2 and 3 are the take's first and
        // second grip.
        EXPECT_EQ(spliced->grips[i].open_pitches[0], pitches[i]);
    }
}

TEST(ScorePreparationOrder, ALaterRegionOverTheSameBeatsWins) {
    FakeComposer fake;
    ScoreCache cache;
    // Both regions cover beats 0 to 8. The window begins at tick 0, so no earlier note can hold
    // back a take note, and the second splice replaces everything the first put in.
    const auto both = prepare_score(profile, settings_with({{{0, 8}, 1}, {{0, 8}, 2}}), cache, fake.composer());
    ScoreCache fresh;
    const auto only_second = prepare_score(profile, settings_with({{{0, 8}, 2}}), fresh, fake.composer());
    ASSERT_TRUE(both && only_second);
    EXPECT_FALSE(score_differs_in_range(**both, **only_second, Beats{0, 8}));
    // The swapped arguments cover a comparison that would notice differences from one side only.
    EXPECT_FALSE(score_differs_in_range(**only_second, **both, Beats{0, 8}));
}

}  // namespace
}  // namespace tarvel::player

namespace tarvel::player {
namespace {

// Over the chart composer: every scene's default chart gives a reproducible drum score of General
// MIDI drum notes, and another take changes it.
TEST(ScorePreparationComposed, EveryScenePreparesReproducibleDrums) {
    // The chart composer returns a pair, while prepare_score expects a ComposedChart, so the two
    // halves are moved across and errors are passed on unchanged.
    const ChartComposer composer = [](const PartProfile& part_profile,
                                      const Settings& settings) -> std::expected<ComposedChart, std::string> {
        auto composed = compose_chart_accompaniment(part_profile, settings);
        if (!composed) return std::unexpected(composed.error());
        return ComposedChart{std::move(composed->first), std::move(composed->second)};
    };
    for (std::uint8_t scene = 0; scene < 3; ++scene) {
        Settings settings = settings_with();
        settings.scene = scene;
        // Two separate caches make the second call compose again; with one cache it would return
        // the first score and prove nothing.
        ScoreCache first_cache, second_cache;
        const auto first = prepare_score(profile, settings, first_cache, composer);
        const auto second = prepare_score(profile, settings, second_cache, composer);
        ASSERT_TRUE(first && second) << int{scene} << (first ? "" : first.error());
        EXPECT_EQ(**first, **second) << int{scene};
        ASSERT_FALSE((*first)->events.empty()) << int{scene};
        for (const NoteEvent& event : (*first)->events) {
            // 35 to 81 is the General MIDI percussion range.
            EXPECT_TRUE(event.note >= 35 && event.note <= 81) << int{scene} << " note " << int{event.note};
            // A drum has four variants, numbered 0 to 3.
            EXPECT_LE(event.variant, 3);
        }
        settings.take = 1;
        ScoreCache other_cache;
        const auto other = prepare_score(profile, settings, other_cache, composer);
        ASSERT_TRUE(other);
        // The whole scores are compared, so a difference in any one event is enough.
        EXPECT_NE(**other, **first) << int{scene};
    }
}

}  // namespace
}  // namespace tarvel::player
