/*
 * Checks the voicing search and its nearest-key lookup through their public functions, with tables
 * of requests and hand-computed results. One test pins exact keys, costs and order for three
 * chords, one varies the request's limits, and one covers the refusals and which of them wins.
 * Requests start from the default ranges and change just the fields a case is about, so changing
 * those defaults shifts expected values across the tables.
 */
#include "voicing-core/hand_voicing.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tarvel::voicing {
namespace {

// Reduces notes to their MIDI numbers, so a failed comparison prints plain keys.
std::vector<int> keys_of(const std::vector<fret::Note>& notes) {
    std::vector<int> keys;
    for (const fret::Note& note : notes) keys.push_back(note.midi);
    return keys;
}

// One expected voicing. The position in the list matters as well, since results are compared index
// by index after sorting by cost.
struct Expected {
    std::uint64_t inversion;
    std::vector<int> right;
    float cost;
    std::vector<std::uint8_t> missing;
};

struct SearchCase {
    std::string_view symbol;
    std::vector<int> left;
    std::vector<Expected> voicings;
};

// The comping request (12 results, 4 notes, keyboard 21..=108, hands 28..=60 and 48..=84, gaps
// closed); costs are single precision in a fixed order, so they are compared bit for bit.
TEST(SearchHandVoicings, ScoresAndOrdersTheInversions) {
    // G7 starts at 55 because that G is five keys from 60 and 67 is seven. Its mean of 60.25 is
    // 3.75 from 64, and 3.75 * 0.08 gives 0.3. For C13, inversion 3 comes before 2: it lacks one
    // chord tone (12) while inversion 2 lacks two (24), which outweighs the extra inversion step.
    const SearchCase cases[] = {
        {"C",
         {36},
         {{0, {60, 64, 67}, 0.026666565f, {}}, {1, {64, 67, 72}, 1.2933331f, {}}, {2, {67, 72, 76}, 2.6133332f, {}}}},
        {"G7",
         {43},
         {{0, {55, 59, 62, 65}, 0.29999998f, {}},
          {1, {59, 62, 65, 67}, 1.06f, {}},
          {2, {62, 65, 67, 71}, 2.18f, {}},
          {3, {65, 67, 71, 74}, 3.42f, {}}}},
        {"C13",
         {36},
         {{0, {60, 64, 67, 70}, 12.1f, {9}},
          {1, {64, 67, 70, 74}, 13.38f, {9}},
          {3, {70, 74, 77, 81}, 15.92f, {4}},
          {2, {67, 70, 74, 77}, 26.64f, {4, 9}}}},
    };
    const KeyboardHandRanges request;
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto voicings = search_hand_voicings(c.symbol, request);
        ASSERT_TRUE(voicings.has_value());
        // Stops this test on a size mismatch, because the loop below indexes the result by the
        // expected count.
        ASSERT_EQ(voicings->size(), c.voicings.size());
        for (std::size_t i = 0; i < c.voicings.size(); ++i) {
            const HandVoicing& got = (*voicings)[i];
            EXPECT_EQ(keys_of(got.left_hand), c.left);
            EXPECT_EQ(got.inversion, c.voicings[i].inversion);
            EXPECT_EQ(keys_of(got.right_hand), c.voicings[i].right);
            // EXPECT_EQ compares floats exactly; regrouping the cost's sums could change the last
            // bit and fail here.
            EXPECT_EQ(got.cost, c.voicings[i].cost);
            EXPECT_EQ(got.missing_pitch_classes, c.voicings[i].missing);
        }
    }
    const auto c_major = search_hand_voicings("C", request);
    ASSERT_TRUE(c_major.has_value());
    EXPECT_EQ((*c_major)[0].cost, 0.026666565f);
    EXPECT_EQ((*c_major)[1].cost, 1.2933331f);
    EXPECT_EQ((*c_major)[2].cost, 2.6133332f);
}

// A request with the properties that depend on its limits: how many voicings return, the left
// hand, and the size of the right hand.
struct RequestCase {
    std::string_view name;
    std::string_view symbol;
    KeyboardHandRanges request;
    std::size_t voicings;
    std::vector<int> left;  // of the first voicing
    std::size_t right_notes;
};

// Builds a request from the defaults with the given edits, which lets each table row name just the
// fields it changes.
KeyboardHandRanges with(auto change) {
    KeyboardHandRanges request;
    change(request);
    return request;
}

TEST(SearchHandVoicings, ReadsTheRequestBounds) {
    // Slash basses land on the key nearest 40: E on 40 itself, G on 43. A limit of 100 still
    // yields four voicings for G7, because a chord is tried in at most four inversions. Zero notes
    // per hand leaves one right-hand note, yet all four inversions are still returned.
    const RequestCase cases[] = {
        {"slash bass E", "C/E", {}, 3, {40}, 3},
        {"slash bass G", "C/G", {}, 3, {43}, 3},
        {"no result count reads as one", "C", with([](auto& r) { r.max_results = 0; }), 1, {36}, 3},
        {"two cheapest", "C", with([](auto& r) { r.max_results = 2; }), 2, {36}, 3},
        {"never more than four", "G7", with([](auto& r) { r.max_results = 100; }), 4, {43}, 4},
        {"one note per hand", "G7", with([](auto& r) { r.max_notes_per_hand = 0; }), 4, {43}, 1},
        {"left hand of three",
         "C",
         with([](auto& r) {
             r.left_fifth = true;
             r.left_doubling = true;
         }),
         3,
         {36, 43, 48},
         3},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto voicings = search_hand_voicings(c.symbol, c.request);
        ASSERT_TRUE(voicings.has_value());
        EXPECT_EQ(voicings->size(), c.voicings);
        EXPECT_EQ(keys_of(voicings->front().left_hand), c.left);
        EXPECT_EQ(voicings->front().right_hand.size(), c.right_notes);
    }
}

TEST(SearchHandVoicings, RefusesInOrder) {
    using Kind = HandVoicingError::Kind;
    struct Case {
        std::string_view name;
        std::string_view symbol;
        KeyboardHandRanges request;
        Kind kind;
    };
    // clang-format off
    const Case cases[] = {
        {"reversed keyboard", "C", with([](auto& r) { r.keyboard_low = 60; r.keyboard_high = 50; }),
         Kind::InvalidHandRanges},
        {"right range past 127", "C", with([](auto& r) { r.right_low = 0; r.right_high = 128; }),
         Kind::InvalidHandRanges},
        {"left hand off the keyboard", "C",
         with([](auto& r) { r.left_low = 100; r.left_high = 110; r.keyboard_high = 60; }),
         Kind::InvalidHandRanges},
        {"slash bass without a key", "C/E", with([](auto& r) { r.left_low = 41; r.left_high = 50; }),
         Kind::NoPlayableVoicing},
        {"plain chord without a bass key", "C", with([](auto& r) { r.left_low = 37; r.left_high = 47; }),
         Kind::NoPlayableVoicing},
        {"unparsable wins over bad ranges", "Hx7",
         with([](auto& r) { r.keyboard_low = 60; r.keyboard_high = 50; }), Kind::ChordSymbol},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto voicings = search_hand_voicings(c.symbol, c.request);
        ASSERT_FALSE(voicings.has_value());
        EXPECT_EQ(voicings.error().kind, c.kind);
    }
    const auto unparsable = search_hand_voicings("Hx7", {});
    // The parser's own error must come through unchanged.
    EXPECT_EQ(unparsable.error().chord_error, harmony::parse_chord_symbol("Hx7").error());
    // The fifth finds a key where the bass cannot, so a plain chord still gets a left hand.
    const auto rescued = search_hand_voicings("C", with([](auto& r) {
                                                  r.left_low = 37;
                                                  r.left_high = 47;
                                                  r.left_fifth = true;
                                              }));
    ASSERT_TRUE(rescued.has_value());
    // 43 is the one G within 37..47.
    EXPECT_EQ(keys_of(rescued->front().left_hand), std::vector<int>{43});
}

TEST(NearestKey, TakesTheCloserKeyAndTheLowerOnATie) {
    EXPECT_EQ(nearest_key(28, 60, 0, 40)->midi, 36);
    EXPECT_EQ(nearest_key(28, 60, 7, 40)->midi, 43);
    EXPECT_EQ(nearest_key(0, 127, 6, 60)->midi, 54);  // 54 and 66 both six away
    // Keys 61 and 62 have pitch classes 1 and 2, so no C exists even though 60 is next to the
    // range.
    EXPECT_FALSE(nearest_key(61, 62, 0, 60).has_value());
}

}  // namespace
}  // namespace tarvel::voicing
