#include "arranger-core/keys/phrasing/keyboard_phrasing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "arranger-core/keys/harmony/keyboard_harmony.hpp"
#include "arranger-core/keys/validation/detail/keyboard_validation.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::chord_song;

KeyboardCompingSettings plain_settings(std::uint8_t technique = 1, std::uint8_t mode = 1) {
    return {.seed = 42,
            .intensity = 0.5f,
            .fill_level = 0.35f,
            .humanize = 0.22f,
            .hand_position = 1,
            .technique = technique,
            .keyboard_mode = mode};
}

std::vector<KeyboardChord> voiced(const sequencer::Song& song) {
    auto chords = voice_section_harmony(song);
    EXPECT_TRUE(chords.has_value());
    return chords.value_or(std::vector<KeyboardChord>{});
}

std::set<std::uint64_t> onset_ticks(const KeyboardPerformance& performance) {
    std::set<std::uint64_t> ticks;
    for (const KeyboardNote& note : performance.notes) ticks.insert(note.start_tick);
    return ticks;
}

TEST(PhraseKeyboardPart, SparsestChordsSoundOnlyOnEachBarsFirstCandidate) {
    const auto song = chord_song(4 * 3840, {{"C", 0, 7680}, {"Am7", 7680, 7680}});
    const auto chords = voiced(song);
    const auto performance = phrase_keyboard_part(song, chords, plain_settings(1, 0));
    ASSERT_TRUE(performance.has_value());
    EXPECT_EQ(onset_ticks(*performance), (std::set<std::uint64_t>{0, 3840, 7680, 11520}));
    std::size_t whole_grips = 0;
    for (const KeyboardChord& chord : chords) whole_grips += 2 * chord.grip.size();
    EXPECT_EQ(performance->notes.size(), whole_grips);
    EXPECT_EQ(performance->damper_spans.size(), 2u);
}

TEST(PhraseKeyboardPart, GridFollowsTheMeterAndTheGroove) {
    struct Case {
        std::string_view name;
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint32_t groove;
        std::set<std::uint64_t> ticks;  // every candidate of the first bar, technique 2 mode 2
    };
    const Case cases[] = {
        // 4/4: half the quarter unit.
        {"4/4 straight", 4, 4, 0, {0, 480, 960, 1440, 1920, 2400, 2880, 3360}},
        // Swung at 2: the off-beat eighth moves to two thirds of the beat.
        {"4/4 swung", 4, 4, 1, {0, 640, 960, 1600, 1920, 2560, 2880, 3520}},
        // 6/8 without groups is compound: one unit (an eighth), never swung.
        {"6/8", 6, 8, 1, {0, 480, 960, 1440, 1920, 2400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_charts::ChartShape shape{.numerator = c.numerator, .denominator = c.denominator, .bars = 1};
        const sequencer::Song song = test_charts::chart_song(shape);
        KeyboardCompingSettings settings = plain_settings(2, 2);
        settings.groove_kind = c.groove;
        settings.groove_ratio = 2.0f;
        settings.timing_flag = 1;
        const auto performance = phrase_keyboard_part(song, voiced(song), settings);
        ASSERT_TRUE(performance.has_value());
        EXPECT_EQ(onset_ticks(*performance), c.ticks);
    }
}

TEST(PhraseKeyboardPart, RestsBecomeSilencesAndStabsNeverPedal) {
    auto song = chord_song(3 * 3840, {{"C", 0, 3840}, {"F", 2 * 3840, 3840}});
    sequencer::ChordEvent rest;
    rest.symbol = "N.C.";
    rest.kind = sequencer::ChordKind::FreeLabel;
    rest.start_tick = 3840;
    rest.length_ticks = 3840;
    song.chords.insert(song.chords.begin() + 1, rest);
    const auto chords = voiced(song);
    const auto pads = phrase_keyboard_part(song, chords, plain_settings(1, 2));
    ASSERT_TRUE(pads.has_value());
    EXPECT_EQ(pads->hard_silences, (std::vector<KeyboardSpan>{{3840, 7680}}));
    EXPECT_TRUE(std::ranges::none_of(
        pads->notes, [](const KeyboardNote& n) { return n.start_tick >= 3840 && n.start_tick < 7680; }));
    EXPECT_EQ(pads->damper_spans.size(), 2u);
    const auto stabs = phrase_keyboard_part(song, chords, plain_settings(3, 2));
    ASSERT_TRUE(stabs.has_value());
    EXPECT_TRUE(stabs->damper_spans.empty());
    for (const KeyboardNote& note : stabs->notes) EXPECT_LE(note.end_tick - note.start_tick, 384u);
    // A chord shorter than a beat gets no pedal either.
    const auto short_song = chord_song(3840, {{"C", 0, 480}, {"F", 480, 3360}});
    const auto short_chords = phrase_keyboard_part(short_song, voiced(short_song), plain_settings(1, 2));
    ASSERT_TRUE(short_chords.has_value());
    ASSERT_EQ(short_chords->damper_spans.size(), 1u);
    EXPECT_GE(short_chords->damper_spans[0].start_tick, 480u);
}

TEST(PhraseKeyboardPart, HandPositionsShapeLengthsAndRolls) {
    const auto song = chord_song(3840, {{"C", 0, 3840}});
    const auto chords = voiced(song);
    KeyboardCompingSettings settings = plain_settings(4, 0);  // one whole grip per bar
    settings.timing_flag = 1;
    settings.register_bias = 0.8f;
    settings.hand_position = 3;
    const auto rolled = phrase_keyboard_part(song, chords, settings);
    ASSERT_TRUE(rolled.has_value());
    // 120 BPM at 960: 21 ms is 40 ticks; the keys follow each other upward at that step.
    ASSERT_EQ(rolled->notes.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(rolled->notes[j].start_tick, 40 * j);
    settings.hand_position = 0;
    const auto long_notes = phrase_keyboard_part(song, chords, settings);
    ASSERT_TRUE(long_notes.has_value());
    EXPECT_EQ(long_notes->notes.front().end_tick, 3840u * 99 / 100);  // min(98, 85) + 14
    settings.hand_position = 2;
    EXPECT_EQ(phrase_keyboard_part(song, chords, settings)->notes.front().end_tick, 3840u * 37 / 100);
}

TEST(PhraseKeyboardPart, TheLastChordNeverPushes) {
    // Fill 1 makes every eligible last candidate a push; the last chord has none, so technique 1
    // mode 1 sounds at most the first candidate, the mid and the pair before it in its bar.
    const auto song = chord_song(2 * 3840, {{"C", 0, 3840}, {"F", 3840, 3840}});
    KeyboardCompingSettings settings = plain_settings(1, 1);
    settings.fill_level = 1.0f;
    settings.timing_flag = 1;
    const auto performance = phrase_keyboard_part(song, voiced(song), settings);
    ASSERT_TRUE(performance.has_value());
    const auto ticks = onset_ticks(*performance);
    EXPECT_TRUE(ticks.contains(3360)) << "the first chord's last candidate is pushed";
    EXPECT_FALSE(ticks.contains(3840 + 3360));
}

TEST(PhraseKeyboardPart, CountsEveryExaminedCandidateAgainstTheBudget) {
    // 4/4 at 960 on an eighth grid examines 8 candidates a bar (the span start is one of them).
    const auto run = [](std::uint64_t bars) {
        const std::uint64_t length = bars * 3840;
        const auto song = chord_song(length, {{"C", 0, length}}, 20.0f);
        return phrase_keyboard_part(song, voiced(song), plain_settings(1, 0));
    };
    // 32767 bars and 7 candidates of one more: 262143 examined. One more fails.
    const auto exact = [](std::uint64_t candidates) {
        const std::uint64_t length = candidates * 480;
        const auto song = chord_song(length, {{"C", 0, length}}, 20.0f);
        return phrase_keyboard_part(song, voiced(song), plain_settings(1, 0));
    };
    EXPECT_TRUE(exact(keyboard_candidate_budget).has_value());
    EXPECT_EQ(exact(keyboard_candidate_budget + 1).error(), "Keyboard arrangement exceeds the event limit.");
    EXPECT_TRUE(run(2).has_value());
}

TEST(PhraseKeyboardPart, SkipsCandidatesInsideTheMinimumGap) {
    // At 320 BPM and 24 ticks per quarter an eighth is 12 ticks; 50 ms is 7 ticks: nothing is
    // skipped. At a rate of 2 the grid is 6 ticks, under the gap: every other candidate goes.
    const auto song = chord_song(96, {{"C", 0, 96}}, 320.0f, 24);
    KeyboardCompingSettings settings = plain_settings(2, 1);
    settings.timing_flag = 1;
    const auto eighths = phrase_keyboard_part(song, voiced(song), settings);
    ASSERT_TRUE(eighths.has_value());
    EXPECT_EQ(onset_ticks(*eighths).size(), 8u);
    settings.rate_factor = 2.0f;
    const auto sixteenths = phrase_keyboard_part(song, voiced(song), settings);
    ASSERT_TRUE(sixteenths.has_value());
    EXPECT_EQ(onset_ticks(*sixteenths).size(), 8u);
}

TEST(PhraseKeyboardPart, IsDeterministicAndSeeded) {
    const test_charts::ChartShape shape{.bars = 8, .chords_per_bar = 2};
    const sequencer::Song song = test_charts::chart_song(shape);
    const auto chords = voiced(song);
    KeyboardCompingSettings settings = plain_settings(1, 2);
    const auto first = phrase_keyboard_part(song, chords, settings);
    EXPECT_EQ(first, phrase_keyboard_part(song, chords, settings));
    settings.seed = 43;
    EXPECT_NE(first, phrase_keyboard_part(song, chords, settings));
}

TEST(KeyboardDraw, MixesTheRotatedPositionWithTheSeedAndChord) {
    // rotl(1, 25) ^ 0 = 2^25; the finaliser of 2^25 + 0 x gamma, low 32 bits.
    std::uint64_t x = std::uint64_t{1} << 25;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    EXPECT_EQ(keyboard_draw(1, 0, 0), static_cast<std::uint32_t>(x));
    EXPECT_NE(keyboard_draw(1, 0, 1), keyboard_draw(1, 0, 0));
}

}  // namespace
}  // namespace tarvel::arranger
