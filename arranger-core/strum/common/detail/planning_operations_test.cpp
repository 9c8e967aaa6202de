/*
 * Pins the limits, rounding, tempo and instruction queries and hand costs of the planning
 * operations with tables of cases. Each table sits on the edges where a rule flips, such as the
 * last accepted size or the tick where a span ends. Small builders make instructions, sources and
 * voicings with just the fields the tested function reads. Most checks print the case name or
 * input, so a failing row can be found.
 */
#include "arranger-core/strum/common/planning_operations.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace tarvel::arranger {
namespace {

using sequencer::InstructionKind;
using sequencer::PlaybackInstruction;
using sequencer::PlaybackTarget;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The kind is passed as a raw byte because the rules under test are written in terms of those
// numbers.
PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<InstructionKind>(kind), PlaybackTarget::Comping};
}

TEST(PlanningOperations, InputCapacityRefusesLongTextsAndLargeCollections) {
    struct Case {
        std::string_view name;
        std::function<void(sequencer::Song&)> change;
        std::string_view message;  // empty = accepted
    };
    // Texts and meter points are tried at the limit and one above it, chords and instructions just
    // one above 65536.
    const Case cases[] = {
        {"chord symbol of 1024 bytes", [](auto& s) { s.chords.emplace_back().symbol = std::string(1024, 'x'); }, ""},
        {"chord symbol of 1025 bytes", [](auto& s) { s.chords.emplace_back().symbol = std::string(1025, 'x'); },
         "source identity/chord text"},
        {"chord id of 1025 bytes", [](auto& s) { s.chords.emplace_back().id = std::string(1025, 'c'); },
         "source identity/chord text"},
        {"section id of 1025 bytes", [](auto& s) { s.sections.emplace_back().id = std::string(1025, 's'); },
         "source identity/chord text"},
        {"4096 meter points", [](auto& s) { s.meter_map.resize(4096); }, ""},
        {"4097 meter points", [](auto& s) { s.meter_map.resize(4097); }, "song input collection capacity"},
        {"65537 chords", [](auto& s) { s.chords.resize(65537); }, "song input collection capacity"},
        {"65537 instructions", [](auto& s) { s.playback_instructions.resize(65537); },
         "song input collection capacity"},
    };
    for (const Case& c : cases) {
        // Each case changes a fresh song, so one oversized list cannot cause the next refusal.
        sequencer::Song song;
        c.change(song);
        const auto result = check_guitar_input_capacity(song);
        if (c.message.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name;
        } else {
            // This has to be an ASSERT: reading error() from a result that holds a value is
            // undefined.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), (GuitarError{GuitarError::BoundedPreparation{c.message}})) << c.name;
        }
    }
}

TEST(PlanningOperations, MillisecondsBecomeTicksRoundedUpAndSaturated) {
    struct Case {
        double ms;
        float tempo;
        std::uint16_t ticks_per_quarter;
        std::uint64_t ticks;
    };
    // Zero or negative time and a NaN tempo give 0 ticks, while a product too large for 64 bits
    // gives the largest value instead of wrapping.
    const Case cases[] = {
        {60, 120, 480, 58},  // ceil(57.6)
        {10, 120, 960, 20},  // ceil(19.2)
        {0, 120, 480, 0},   {-5, 120, 480, 0},
        {10, nan, 480, 0},  {1e300, 320, 9600, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(guitar_ms_to_ticks(c.ms, c.tempo, c.ticks_per_quarter), c.ticks) << c.ms;
    }
}

// Sets the two source fields that the ceiling calculation reads and leaves the rest at their
// defaults.
GuitarSourceRecord source_with(float maximum, std::uint8_t factor) {
    GuitarSourceRecord source;
    source.manifest.tempo.maximumBpm = maximum;
    source.meter_factor = factor;
    return source;
}

TEST(PlanningOperations, SourceCeilingCapsTheStyleMaximumByTheMeterFactor) {
    struct Case {
        float maximum;
        std::uint8_t factor;
        std::uint32_t policy;
        float ceiling;
    };
    // The last row shows the policy switch: maximum 400 with factor index 2 stays 400 under policy
    // 1, where policy 2 would give 160.
    const Case cases[] = {
        {180, 1, 2, 180},                    // min(640, 180)
        {nan, 2, 2, 160},                    // 320 / 2.0
        {400, 3, 2, 320},                    // index 3 counts as 1.0
        {200, 0, 2, 200}, {400, 2, 1, 400},  // legacy planning reads the maximum alone
    };
    for (const Case& c : cases) {
        // Exact comparison works because the caps divide 320 by 0.5, 1 or 2, which floats
        // represent without rounding.
        EXPECT_EQ(source_planning_ceiling(source_with(c.maximum, c.factor), c.policy), c.ceiling);
    }
}

TEST(PlanningOperations, PlanningTempoIsTheSmallestCeilingAndNaNNeverWins) {
    GuitarPerformance p;
    p.tempo_bpm = 97.0f;
    // Under policy 1 each ceiling is the plain maximum, so the cases below exercise only the fold
    // over sources.
    p.policy_revision = 1;
    EXPECT_EQ(guitar_planning_tempo(p), 97.0f);
    // NaN comes first here and second in the next case, because a NaN seed and a NaN found later
    // take different paths through the fold.
    p.sources = {source_with(nan, 0), source_with(150, 0)};
    EXPECT_EQ(guitar_planning_tempo(p), 150.0f);
    p.sources = {source_with(150, 0), source_with(nan, 0)};
    EXPECT_EQ(guitar_planning_tempo(p), 150.0f);
    // The smallest maximum sits in the middle, so a fold that kept the first or last source would
    // fail.
    p.sources = {source_with(150, 0), source_with(140, 0), source_with(160, 0)};
    EXPECT_EQ(guitar_planning_tempo(p), 140.0f);
}

TEST(PlanningOperations, AttacksFitOnlyAtStrikeStartsOrBeforeTheNextInstruction) {
    // One strike span and one kind-2 span, with a free gap from 960 to 1440 between them.
    const std::vector<PlaybackInstruction> instructions = {comping(480, 960, 4), comping(1440, 1920, 2)};
    struct Case {
        std::string_view name;
        std::uint64_t onset;
        std::uint64_t gate_end;
        bool fits;
    };
    // Onset 1920 equals the end of the last span and still fits, because ends are exclusive.
    const Case cases[] = {
        {"strike start, gate ends one tick early", 480, 959, true},
        {"strike start, gate reaches its end", 480, 960, false},
        {"inside the strike", 500, 600, false},
        {"inside a kind-2 span", 1440, 1500, false},
        {"between, gate ends before the next start", 1000, 1439, true},
        {"between, gate reaches the next start", 1000, 1440, false},
        {"after every instruction", 1920, 5000, true},
        {"before every instruction", 0, 479, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(attack_fits_instructions(instructions, c.onset, c.gate_end), c.fits) << c.name;
    }
    // Comparing addresses proves that the lookup returns the list's own element, not a copy.
    EXPECT_EQ(find_span_at_tick(instructions, 959), &instructions[0]);
    EXPECT_EQ(find_span_at_tick(instructions, 960), nullptr);
}

TEST(PlanningOperations, HeldRunFollowsContiguousContinuations) {
    struct Case {
        std::string_view name;
        std::vector<PlaybackInstruction> instructions;
        std::uint64_t tick;
        std::optional<std::uint64_t> end;
    };
    // The rows break the run in different ways: a missing tick, no continuation, a tick inside the
    // strike, and a head of kind 4.
    const Case cases[] = {
        {"chain of two continuations", {comping(0, 480, 1), comping(480, 960, 0), comping(960, 1440, 0)}, 0, 1440},
        {"gap of one tick after 960", {comping(0, 480, 1), comping(480, 960, 0), comping(961, 1440, 0)}, 0, 960},
        {"strike alone", {comping(0, 480, 1)}, 0, 480},
        {"not at a strike start", {comping(0, 480, 1)}, 10, std::nullopt},
        {"a shot holds nothing", {comping(0, 480, 4), comping(480, 960, 0)}, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(held_run_end(c.instructions, c.tick), c.end) << c.name;
}

// Positive numbers are frets, 0 is an open string, and a negative number leaves the string in its
// default state. The index is not checked, so pass at most six values.
fret::SixStringVoicing voicing(std::initializer_list<int> frets) {
    fret::SixStringVoicing v;
    std::size_t s = 0;
    for (int f : frets) {
        if (f == 0) v.strings[s] = {fret::StringKind::Open, 0};
        if (f > 0) v.strings[s] = {fret::StringKind::Fretted, static_cast<std::uint8_t>(f)};
        ++s;
    }
    return v;
}

TEST(PlanningOperations, HandChangeCountsChangedFingersAndTheShiftOfTheLowestFret) {
    // Only the last three values matter to the cost: 18 ms per fret of shift, 8 ms per counted
    // change and 8 ms of preparation.
    const HandTiming timing{60, 6, 45, 3, 18, 8, 8};
    // Both sides get the same pitches, so only the voicings decide each result.
    const SixStringPitches none{};
    struct Case {
        std::string_view name;
        fret::SixStringVoicing a;
        fret::SixStringVoicing b;
        HandChange change;
    };
    // The second row differs from the first in kind: its voicings are unequal, so it passes the
    // equality test and gets zero from the count of changes. C to Am costs 8 * 2 + 8 = 24 ms.
    const Case cases[] = {
        {"same voicing", voicing({-1, 3, 2, 0, 1, 0}), voicing({-1, 3, 2, 0, 1, 0}), {}},
        {"open against muted string only", voicing({0, 3, 2, 0, 1, 0}), voicing({-1, 3, 2, 0, 1, 0}), {}},
        // C to Am: string 1 fret 3 -> open (1), string 2 stays, string 3 open -> 2 (1), string 4
        // stays; lowest frets 1 and 1.
        {"C to Am", voicing({-1, 3, 2, 0, 1, 0}), voicing({-1, 0, 2, 2, 1, 0}), {8 * 2 + 8, 0, 2}},
        // Two frets changed on strings held in both (2 each), shift 3 - 1.
        {"position shift",
         voicing({-1, 3, 2, -1, -1, -1}),
         voicing({-1, 5, 4, -1, -1, -1}),
         {18 * 2 + 8 * 4 + 8, 2, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hand_change_cost(c.a, none, c.b, none, timing), c.change) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
