/*
 * Tests the steps that turn a raw drum part into one a drummer can play: settling strokes that
 * share a tick, recolouring fills for a style, humanising, and thinning for limb recovery. The
 * steps edit a vector of strokes in place, so the tests run them on a copy or a fresh part and
 * compare the outcome with a table row, a limit or the original. Ticks run at 960 to the quarter,
 * so a 4/4 bar takes 3840 and the four-bar song ends at 15360. Thinned parts also go to the
 * recovery witness search, the limb solver and the plan verifier.
 */
#include "arranger-core/generate/catalog_composition/drum_finishing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"
#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"

namespace tarvel::arranger {
namespace {

using enum DrumKind;

sequencer::Song four_bar_song() {
    // The tempo of 120 carries through the recovery tests: a quarter lasts 500 ms, so one
    // millisecond is 1.92 ticks, and a tempo ceiling under 120 must be refused.
    auto song = sequencer::default_song("C", "F", "G", "C", 120.0f);
    EXPECT_TRUE(song.has_value());
    return *song;
}

// The four-bar song cut into two sections of two bars each.
sequencer::Song two_section_song() {
    sequencer::Song song = four_bar_song();
    // Two bars of 3840 ticks end at 7680. The first section closes on the tick where the second
    // opens, so the two meet without a gap or an overlap.
    song.sections[0].end_tick = 7680;
    song.sections.push_back(sequencer::Section{.id = "section-b",
                                               .label = "B",
                                               .start_tick = 7680,
                                               .end_tick = song.length_ticks,
                                               .weight = 1.0f,
                                               .velocity_level = 10});
    return song;
}

// Leaves accent, fill and articulation at the DrumHit defaults. The helpers below set one of them
// each and can be nested, so as_fill(accented(hit(Snare, 0))) is both a fill and accented.
DrumHit hit(DrumKind kind, std::uint64_t start, std::uint8_t velocity = 100) {
    DrumHit h;
    h.start = start;
    h.duration = 60;
    h.kind = kind;
    h.velocity = velocity;
    return h;
}

// Sets the accent flag, which is separate from the accent articulation; the closed hi-hat cases
// below try each of the two by itself.
DrumHit accented(DrumHit h) {
    h.accent = 1;
    return h;
}

DrumHit with_articulation(DrumHit h, std::uint8_t articulation) {
    h.articulation = articulation;
    return h;
}

DrumHit as_fill(DrumHit h) {
    h.fill = 1;
    return h;
}

// Drops ticks and velocities but keeps the order of the strokes, so a comparison with an expected
// list checks the order as well.
std::vector<DrumKind> kinds_of(const std::vector<DrumHit>& hits) {
    std::vector<DrumKind> kinds;
    for (const DrumHit& h : hits) kinds.push_back(h.kind);
    return kinds;
}

// Ordered by tick and then by kind. Two strokes with the same tick and kind still pass, because
// is_sorted objects only when a later element is less than the one before it.
bool in_part_order(const std::vector<DrumHit>& hits) {
    return std::ranges::is_sorted(hits, [](const DrumHit& a, const DrumHit& b) {
        return std::tuple(a.start, a.kind) < std::tuple(b.start, b.kind);
    });
}

// The kick, General MIDI note 36 or 0x24, shows the rule: 0x4452554D ^ 0x24 = 0x44525569. The
// snare, note 38 or 0x26, gives 0x4452556B in the same way.
TEST(DrumHumanizingSalt, IsDrumXorTheGeneralMidiNote) {
    const std::pair<DrumKind, std::uint32_t> salts[] = {
        {Kick, 0x44525569},       {Snare, 0x4452556B},   {ClosedHiHat, 0x44525567}, {OpenHiHat, 0x44525563},
        {PedalHiHat, 0x44525561}, {Ride, 0x4452557E},    {Crash, 0x4452557C},       {LowTom, 0x44525560},
        {MidTom, 0x44525562},     {HighTom, 0x4452557F},
    };
    for (const auto& [kind, salt] : salts) EXPECT_EQ(drum_humanizing_salt(kind), salt) << int(kind);
}

// The hat rows turn on accents and loudness: an accented closed hat at velocity 100 gives way to
// an accented open hat at 110 but stays beside one at 90. The hand rows turn on a drummer having
// two hands: snare, closed hat and crash on one tick would need three, so the plain hat goes,
// while the kick and the pedal hi-hat are played by the feet and do not count.
TEST(ReconcileDrumHits, ResolvesHiHatConflictsAndCrowdedTicks) {
    struct Case {
        const char* name;
        std::vector<DrumHit> hits;
        std::vector<DrumKind> kept;
    };
    // A stroke of velocity 0 makes no sound, so it must not push out the closed hat, yet it stays
    // in the list itself.
    DrumHit quiet_open = hit(OpenHiHat, 0);
    quiet_open.velocity = 0;
    DrumHit ghost_snare = with_articulation(hit(Snare, 0, 40), drum_articulation::ghost);
    const Case cases[] = {
        {"an unaccented open hat replaces the closed one", {hit(ClosedHiHat, 0), hit(OpenHiHat, 0)}, {OpenHiHat}},
        {"an accented closed hat stays", {accented(hit(ClosedHiHat, 0)), hit(OpenHiHat, 0)}, {ClosedHiHat, OpenHiHat}},
        {"a closed hat with the accent articulation stays",
         {with_articulation(hit(ClosedHiHat, 0), drum_articulation::accent), hit(OpenHiHat, 0)},
         {ClosedHiHat, OpenHiHat}},
        {"an accented open hat covering an accented closed one replaces it",
         {accented(hit(ClosedHiHat, 0)), accented(hit(OpenHiHat, 0, 110))},
         {OpenHiHat}},
        {"a softer accented open hat does not cover",
         {accented(hit(ClosedHiHat, 0)), accented(hit(OpenHiHat, 0, 90))},
         {ClosedHiHat, OpenHiHat}},
        {"a choked closed hat stays",
         {with_articulation(hit(ClosedHiHat, 0), drum_articulation::choke), hit(OpenHiHat, 0)},
         {ClosedHiHat, OpenHiHat}},
        {"a silent open hat replaces nothing", {hit(ClosedHiHat, 0), quiet_open}, {ClosedHiHat, OpenHiHat}},
        {"an open hat on another tick replaces nothing",
         {hit(ClosedHiHat, 0), hit(OpenHiHat, 1)},
         {ClosedHiHat, OpenHiHat}},
        {"the plain hat is the third hand that goes",
         {hit(Snare, 0), hit(ClosedHiHat, 0), hit(Crash, 0)},
         {Snare, Crash}},
        {"feet play beside two hands",
         {hit(ClosedHiHat, 0), hit(Crash, 0), hit(PedalHiHat, 0), hit(Snare, 0), hit(Kick, 0)},
         {Kick, Snare, PedalHiHat, Crash}},
        {"one stroke per kind, the plain before the ghost", {ghost_snare, hit(Snare, 0)}, {Snare}},
        {"a fill goes before a plain hat of its tier",
         {hit(ClosedHiHat, 0), as_fill(hit(Snare, 0)), accented(hit(Ride, 0))},
         {Ride, Snare}},
    };
    for (const Case& c : cases) {
        // The rows are const and the function edits its argument, so each row runs on a copy.
        std::vector<DrumHit> hits = c.hits;
        reconcile_drum_hits(hits);
        EXPECT_EQ(kinds_of(hits), c.kept) << c.name;
    }
}

// The kick at 960 comes last although a kick leads the strokes of a shared tick. The two closed
// hats look alike in the list of kinds, so the start of the third stroke is checked to tell them
// apart.
TEST(ReconcileDrumHits, OrdersByStartFirst) {
    std::vector<DrumHit> hits = {hit(ClosedHiHat, 480), hit(Kick, 960), hit(Snare, 0), hit(ClosedHiHat, 0)};
    reconcile_drum_hits(hits);
    EXPECT_EQ(kinds_of(hits), (std::vector<DrumKind>{Snare, ClosedHiHat, ClosedHiHat, Kick}));
    EXPECT_EQ(hits[2].start, 480u);
}

// The first catalog style whose profile satisfies `wanted`, other than `except`.
std::optional<std::uint8_t> style_where(auto wanted, std::uint8_t except = 255) {
    // Styles 0 to 53 are searched. The default `except` of 255 lies outside that range and so
    // excludes none of them.
    for (std::uint8_t style = 0; style < 54; ++style) {
        if (style != except && wanted(catalog_style_profile(style))) return style;
    }
    return std::nullopt;
}

TEST(AdaptCatalogFillStrokes, ColoursFillsForTheStyle) {
    // Style 40 is left out because it has a row of its own: it moves a snare fill to the pedal
    // hi-hat, where the other percussion row expects the low tom. A search that finds no style
    // leaves an empty optional, and the rows using it are skipped below.
    const auto percussion = style_where([](const CatalogStyleProfile& p) { return p.percussion_only != 0; }, 40);
    const auto side_stick =
        style_where([](const CatalogStyleProfile& p) { return p.percussion_only == 0 && p.snare_variant == 4; });
    const auto plain =
        style_where([](const CatalogStyleProfile& p) { return p.percussion_only == 0 && p.snare_variant == 0; });
    ASSERT_TRUE(plain.has_value());

    struct Case {
        const char* name;
        std::optional<std::uint8_t> style;
        DrumHit in;
        DrumKind kind;
        std::uint8_t velocity;
        std::uint8_t articulation;
    };
    // Carries both accent marks, so the percussion row shows the articulation being reset to plain
    // and the plain-style row shows it surviving. The softening is to three quarters: 100 becomes
    // 75 and 80 becomes 60, while a velocity of 1 stays at 1 instead of dropping to silence.
    const DrumHit accented_snare_fill =
        as_fill(with_articulation(accented(hit(Snare, 0, 100)), drum_articulation::accent));
    const Case cases[] = {
        {"percussion fill moves to the low tom, softer, plain", percussion, accented_snare_fill, LowTom, 75,
         drum_articulation::plain},
        {"percussion fill keeps a high tom", percussion, as_fill(hit(HighTom, 0, 80)), HighTom, 60,
         drum_articulation::plain},
        {"the softest fill stroke stays audible", percussion, as_fill(hit(Snare, 0, 1)), LowTom, 1,
         drum_articulation::plain},
        {"bluegrass plays its fills on the pedal hi-hat", 40, as_fill(hit(Snare, 0, 100)), PedalHiHat, 75,
         drum_articulation::plain},
        {"side-stick style keeps the side stick", side_stick, as_fill(hit(Snare, 0, 100)), Snare, 100,
         drum_articulation::side_stick_alt},
        {"plain style leaves the fill alone", plain, accented_snare_fill, Snare, 100, drum_articulation::accent},
        {"a groove stroke is not a fill", percussion, hit(Snare, 0, 100), Snare, 100, drum_articulation::plain},
    };
    for (const Case& c : cases) {
        if (!c.style) continue;
        // The bluegrass row names its style directly and not through style_where, so it needs its
        // own check that the profile is percussion-only.
        if (c.style == 40 && catalog_style_profile(40).percussion_only == 0) continue;
        std::vector<DrumHit> hits = {c.in};
        adapt_catalog_fill_strokes(*c.style, hits);
        // Recolouring must neither add nor drop a stroke, and the lines below read hits[0], so a
        // wrong size has to stop the test here.
        ASSERT_EQ(hits.size(), 1u) << c.name;
        EXPECT_EQ(hits[0].kind, c.kind) << c.name;
        EXPECT_EQ(hits[0].velocity, c.velocity) << c.name;
        EXPECT_EQ(hits[0].articulation, c.articulation) << c.name;
    }
}

// Goes together with humanized_options(): the settings must be strong enough for some strokes to
// move and some to change velocity, which the first humanising test demands.
EngineSettings humanized_style() {
    EngineSettings engine;
    engine.humanizeScale = 2.0f;
    engine.velocityVariation = {0, 12};
    return engine;
}

GenerationOptions humanized_options() {
    GenerationOptions options = default_generation_options();
    options.humanize = 1.0f;
    return options;
}

// Off-beat strokes over the whole song, so the humaniser has something to move.
std::vector<DrumHit> off_beat_part(const sequencer::Song& song) {
    std::vector<DrumHit> hits;
    // In the four-bar song this gives 42 strokes, the last at 15300. The leading 1 keeps velocity
    // within 1 to 127 and duration within 1 to 900. The stroke at 14930 lasts 531 ticks and so
    // ends at 15461, past the song end at 15360, which gives the end check in the next test a real
    // overrun.
    for (std::uint64_t tick = 130; tick < song.length_ticks; tick += 370) {
        DrumHit h = hit(static_cast<DrumKind>(tick % 10), tick, static_cast<std::uint8_t>(1 + tick % 127));
        h.duration = 1 + tick % 900;
        if (tick % 3 == 0) h.articulation = drum_articulation::ghost;
        hits.push_back(h);
    }
    return hits;
}

// Two runs on equal copies must agree stroke for stroke, so the variation has to come from the
// arguments and not from a random state that runs on between calls. The size is asserted before
// the loop because strokes are paired with their originals by index.
TEST(HumanizeDrumHits, KeepsThePartValidDeterministicAndInPartOrder) {
    const sequencer::Song song = two_section_song();
    const std::vector<DrumHit> original = off_beat_part(song);
    std::vector<DrumHit> first = original;
    humanize_drum_hits(song, humanized_style(), humanized_options(), first);
    std::vector<DrumHit> second = original;
    humanize_drum_hits(song, humanized_style(), humanized_options(), second);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(in_part_order(first));
    ASSERT_EQ(first.size(), original.size());
    std::size_t moved = 0;
    std::size_t louder_or_softer = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_GE(first[i].velocity, 1);
        EXPECT_LE(first[i].velocity, 127);
        EXPECT_GE(first[i].duration, 1u);
        EXPECT_LE(first[i].start + first[i].duration, song.length_ticks);
        if (first[i].start != original[i].start) ++moved;
        if (first[i].velocity != original[i].velocity) ++louder_or_softer;
    }
    // The range checks would also pass if nothing had been changed, so at least one stroke must
    // have moved and at least one must have a new velocity.
    EXPECT_GT(moved, 0u);
    EXPECT_GT(louder_or_softer, 0u);
}

TEST(HumanizeDrumHits, FillStrokesStopAtTheirSectionEnd) {
    const sequencer::Song song = two_section_song();
    std::vector<DrumHit> hits;
    // Starts run from 7550 to 7670, just before the section boundary at 7680. With 400 ticks each,
    // even the first would ring until 7950, so every fill stroke has to be cut short, wherever the
    // humaniser moves it.
    for (std::uint64_t tick = 7550; tick < 7680; tick += 10) {
        DrumHit fill = as_fill(hit(Snare, tick));
        fill.duration = 400;
        hits.push_back(fill);
        DrumHit groove = hit(Ride, tick);
        groove.duration = 400;
        hits.push_back(groove);
    }
    humanize_drum_hits(song, humanized_style(), humanized_options(), hits);
    bool groove_rings_on = false;
    for (const DrumHit& h : hits) {
        if (h.fill != 0) {
            EXPECT_LE(h.start + h.duration, 7680u);
        } else {
            // One groove stroke ringing past the boundary is enough to show that the limit hangs
            // on the fill flag and does not apply to every stroke.
            groove_rings_on = groove_rings_on || h.start + h.duration > 7680;
        }
    }
    EXPECT_TRUE(groove_rings_on);
}

// Each start is a multiple of 960 and so lies on a beat, where the humaniser must not move it.
// Velocities are left out of the comparison because they may still vary.
TEST(HumanizeDrumHits, BeatsStayPut) {
    const sequencer::Song song = four_bar_song();
    std::vector<DrumHit> hits = {hit(Kick, 0), hit(Snare, 960), hit(Kick, 2880), hit(Snare, 3840)};
    const std::vector<DrumHit> original = hits;
    humanize_drum_hits(song, humanized_style(), humanized_options(), hits);
    for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].start, original[i].start);
}

// A loud snare roll, too fast for two hands, over one bar; every stroke is required.
std::vector<DrumHit> snare_roll(std::uint64_t spacing, std::uint64_t end) {
    // `spacing` must be above 0 or the loop never ends. `end` is exclusive: a spacing of 52 and an
    // end of 156 give strokes at 0, 52 and 104.
    std::vector<DrumHit> hits;
    for (std::uint64_t tick = 0; tick < end; tick += spacing) hits.push_back(hit(Snare, tick, 100));
    return hits;
}

TEST(ThinDrumHitsForRecovery, MakesARefusedPartPlayable) {
    const sequencer::Song song = four_bar_song();
    const DrummerSetup setup = default_drummer_setup();
    struct Case {
        const char* name;
        std::vector<DrumHit> hits;
    };
    std::vector<DrumHit> with_kicks = snare_roll(30, 3840);
    // The kicks are appended after the whole roll, so this part reaches the thinner out of part
    // order and the order check below has something to prove.
    for (std::uint64_t tick = 0; tick < 3840; tick += 240) with_kicks.push_back(hit(Kick, tick, 110));
    const Case cases[] = {
        {"128th-note snare roll", snare_roll(30, 3840)},
        {"snare roll over sixteenth-note kicks", with_kicks},
    };
    for (const Case& c : cases) {
        // The part must be refused as it stands, or its acceptance after thinning would show
        // nothing.
        EXPECT_FALSE(solve_drum_limbs(setup, song, c.hits, 120.0f).has_value()) << c.name;
        std::vector<DrumHit> hits = c.hits;
        auto thinned = thin_drum_hits_for_recovery(55, 70, song, hits, 120.0f);
        ASSERT_TRUE(thinned.has_value()) << c.name;
        // Kept and dropped strokes must add up to the input, 128 for the roll and 128 + 16 = 144
        // with the kicks, so no stroke is invented or lost uncounted.
        EXPECT_EQ(thinned->dropped_hand + thinned->dropped_foot + hits.size(), c.hits.size()) << c.name;
        EXPECT_TRUE(in_part_order(hits)) << c.name;
        // The witness search uses the same 55 ms and 70 ms as the thinner, while the solver works
        // from the default drummer setup and has its plan verified in turn.
        EXPECT_TRUE(find_drum_recovery_witness(55, 70, song, hits, 120.0f).has_value()) << c.name;
        auto plan = solve_drum_limbs(setup, song, hits, 120.0f);
        ASSERT_TRUE(plan.has_value()) << c.name << ": " << to_string(plan.error());
        EXPECT_TRUE(verify_drum_limb_plan(setup, song, hits, 120.0f, *plan).has_value()) << c.name;
    }
}

// At 1.92 ticks per millisecond, 55 ms is 105.6 ticks and 70 ms is 134.4, both rounded up. With
// two limbs to share the work, a limb plays every second stroke: 2 * 53 = 106 just fits the hand
// gap, while 2 * 52 = 104 does not, so the third stroke of that roll goes. The third kick likewise
// fits at 135 and goes at 134.
TEST(ThinDrumHitsForRecovery, GapsFollowTheTempoCeiling) {
    const sequencer::Song song = four_bar_song();
    struct Case {
        const char* name;
        std::vector<DrumHit> hits;
        std::uint64_t dropped_hand;
        std::uint64_t dropped_foot;
    };
    // At 120 BPM and 960 ticks per quarter the hand gap is 106 ticks and the foot gap 135.
    const Case cases[] = {
        {"two hands alternate strokes 53 ticks apart", snare_roll(53, 3840), 0, 0},
        {"strokes 52 ticks apart lose every third", snare_roll(52, 52 * 3), 1, 0},
        {"kicks 135 ticks apart fit one foot each way", {hit(Kick, 0), hit(Kick, 67), hit(Kick, 135)}, 0, 0},
        {"a third kick inside the foot gap goes", {hit(Kick, 0), hit(Kick, 67), hit(Kick, 134)}, 0, 1},
    };
    for (const Case& c : cases) {
        std::vector<DrumHit> hits = c.hits;
        auto thinned = thin_drum_hits_for_recovery(55, 70, song, hits, 120.0f);
        ASSERT_TRUE(thinned.has_value()) << c.name;
        EXPECT_EQ(*thinned, (DrumThinning{c.dropped_hand, c.dropped_foot})) << c.name;
    }
}

// The three hand strokes all lie within one hand gap of 106 ticks and the four foot strokes within
// one foot gap of 135. Two hands and two feet can therefore keep two strokes each, which leaves
// one hand stroke and two foot strokes to drop. The ghost tom survives here although it is the
// softest hand stroke.
TEST(ThinDrumHitsForRecovery, KeepsTheWeightiestStrokes) {
    const sequencer::Song song = four_bar_song();
    std::vector<DrumHit> hits = {
        as_fill(hit(Snare, 0)),
        accented(hit(Snare, 30)),
        with_articulation(hit(HighTom, 60, 40), drum_articulation::ghost),
        hit(Kick, 0),
        hit(PedalHiHat, 0),
        accented(hit(Kick, 50)),
        hit(PedalHiHat, 60),
    };
    auto thinned = thin_drum_hits_for_recovery(55, 70, song, hits, 120.0f);
    ASSERT_TRUE(thinned.has_value());
    EXPECT_EQ(*thinned, (DrumThinning{1, 2}));
    std::vector<std::pair<std::uint64_t, DrumKind>> kept;
    for (const DrumHit& h : hits) kept.emplace_back(h.start, h.kind);
    // The fill goes first among the hands; the accented kick outranks the plain pedal strokes.
    EXPECT_EQ(kept,
              (std::vector<std::pair<std::uint64_t, DrumKind>>{{0, Kick}, {30, Snare}, {50, Kick}, {60, HighTom}}));
}

// The numeric rows sit at or just beyond the limits: 0 and 1001 around the allowed 1 to 1000 ms,
// and 321 above the highest ceiling of 320. A ceiling of 100 is refused because the song itself
// runs at 120.
TEST(ThinDrumHitsForRecovery, RefusesBadInputAndLeavesThePartAlone) {
    struct Case {
        const char* name;
        std::uint16_t hand;
        std::uint16_t foot;
        sequencer::Song song;
        float ceiling;
        const char* text;
    };
    sequencer::Song empty = four_bar_song();
    empty.length_ticks = 0;
    const Case cases[] = {
        {"hand recovery 0", 0, 70, four_bar_song(), 120.0f,
         "invalid generation options: drummer recovery must be between 1 and 1000 milliseconds"},
        {"foot recovery 1001", 55, 1001, four_bar_song(), 120.0f,
         "invalid generation options: drummer recovery must be between 1 and 1000 milliseconds"},
        {"invalid song", 55, 70, empty, 120.0f, "invalid song model: song length 0 ticks must be in 1..=268435455"},
        {"ceiling below the song tempo", 55, 70, four_bar_song(), 100.0f,
         "invalid generation options: playability tempo ceiling must cover the song tempo and be at "
         "most 320 BPM"},
        {"ceiling above 320", 55, 70, four_bar_song(), 321.0f,
         "invalid generation options: playability tempo ceiling must cover the song tempo and be at "
         "most 320 BPM"},
    };
    for (const Case& c : cases) {
        // Ten strokes 30 ticks apart are too dense for two hands, so thinning them would shorten
        // the list; finding it unchanged shows that the refusal came before any edit.
        std::vector<DrumHit> hits = snare_roll(30, 300);
        const std::vector<DrumHit> original = hits;
        auto thinned = thin_drum_hits_for_recovery(c.hand, c.foot, c.song, hits, c.ceiling);
        // error() may be called only when no value is held, so an unexpected success has to stop
        // the test here.
        ASSERT_FALSE(thinned.has_value()) << c.name;
        EXPECT_EQ(format_generation_error(thinned.error()), c.text) << c.name;
        EXPECT_EQ(hits, original) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
