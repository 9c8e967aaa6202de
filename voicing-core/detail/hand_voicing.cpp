/*
 * Turns a chord symbol into ranked two-hand grips by trying the right hand's inversions one after
 * another. The search parses the symbol, clips both hands' ranges to the keyboard, fixes one left
 * hand, then builds and scores up to four right hands against it and sorts them by cost. Notes are
 * placed by looking up the nearest key to a target, so a tight range bends a shape rather than
 * ruling it out at once. No state outlives a call. Scoring needs both hands non-empty and
 * ascending, which the builders and the search's empty checks ensure.
 */
#include "voicing-core/hand_voicing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tarvel::voicing {
namespace {

// An inclusive span of MIDI keys, empty by default (0..-1). Clipping two ranges that do not meet
// also leaves low above high, such as 100..60, and empty() reports that.
struct KeyRange {
    int low = 0;
    int high = -1;
    [[nodiscard]] bool empty() const { return low > high; }
    [[nodiscard]] bool holds(int key) const { return key >= low && key <= high; }
};

bool range_is_valid(std::int16_t low, std::int16_t high) { return low <= high && low >= 0 && high <= 127; }

// The casts lose nothing: range ends come from 16-bit fields, and a target is at most a key plus
// an 8-bit interval and an octave.
std::optional<int> nearest_in(KeyRange range, std::uint8_t pitch_class, int target) {
    const auto note = nearest_key(static_cast<std::int16_t>(range.low), static_cast<std::int16_t>(range.high),
                                  pitch_class, static_cast<std::int16_t>(target));
    if (!note) return std::nullopt;
    return static_cast<int>(note->midi);
}

// Drops a missing key as well as a repeated one, so a hand can end up with fewer notes than were
// requested.
void add_unique(std::vector<int>& hand, std::optional<int> key) {
    if (key && std::find(hand.begin(), hand.end(), *key) == hand.end()) hand.push_back(*key);
}

std::unexpected<HandVoicingError> failure(HandVoicingError::Kind kind) {
    return std::unexpected(HandVoicingError{kind, {}});
}

struct LeftHand {
    std::vector<int> keys;  // ascending
};

// Places the bass near key 40, then the optional fifth and doubling at or above it, so the bass
// stays the lowest note. With the default range, C gives 36, then 43 (four from 47, where 55 is
// eight away), then 48 (four from 52).
std::expected<LeftHand, HandVoicingError> build_left_hand(const harmony::Chord& chord, KeyRange left,
                                                          const KeyboardHandRanges& ranges) {
    const bool slash = chord.bass != harmony::no_bass;
    const std::uint8_t bass_class = slash ? chord.bass : chord.root;
    std::vector<int> hand;
    const auto bass = nearest_in(left, bass_class, 40);
    // A slash chord fails without its bass key. A plain chord goes on, because the fifth may still
    // fill the hand.
    if (slash && !bass) return failure(HandVoicingError::Kind::NoPlayableVoicing);
    add_unique(hand, bass);
    // Without a bass the floor is the range's low end. The doubling then finds nothing either, as
    // it looks for the same pitch class in the same range.
    const KeyRange above_floor{bass.value_or(left.low), left.high};
    // Matches a perfect fifth in any octave; a chord with just an altered fifth gets no added
    // note.
    const bool has_fifth = std::ranges::any_of(chord.intervals, [](std::uint8_t i) { return i % 12 == 7; });
    if (ranges.left_fifth && has_fifth) {
        add_unique(hand, nearest_in(above_floor, static_cast<std::uint8_t>((chord.root + 7) % 12), 47));
    }
    if (ranges.left_doubling) add_unique(hand, nearest_in(above_floor, bass_class, 52));
    std::ranges::sort(hand);
    // Cutting after the sort removes notes from the top and keeps the bass: {36, 43, 48} with a
    // limit of 2 becomes {36, 43}.
    const std::uint64_t keep = std::clamp<std::uint64_t>(ranges.max_notes_per_hand, 1, 3);
    if (hand.size() > keep) hand.resize(keep);
    if (hand.empty()) return failure(HandVoicingError::Kind::NoPlayableVoicing);
    return LeftHand{std::move(hand)};
}

// The chord's intervals ascending, keeping only the first of neighbours equal modulo 12.
std::vector<int> right_hand_intervals(const harmony::Chord& chord) {
    std::vector<int> sorted(chord.intervals.begin(), chord.intervals.end());
    std::ranges::sort(sorted);
    std::vector<int> kept;
    for (int interval : sorted) {
        if (kept.empty() || kept.back() % 12 != interval % 12) kept.push_back(interval);
    }
    // A chord without intervals still sounds its root, and the list is never empty, which the
    // modulo in build_right_hand needs.
    if (kept.empty()) kept.push_back(0);
    return kept;
}

std::vector<int> build_right_hand(const harmony::Chord& chord, std::span<const int> intervals, KeyRange right, int base,
                                  std::size_t notes, std::size_t inversion, bool close_gaps) {
    const std::size_t n = intervals.size();
    std::vector<int> hand;
    for (std::size_t i = 0; i < notes; ++i) {
        // Starts at the inversion's interval and wraps round; wrapped intervals go up an octave.
        // For {0, 4, 7} in inversion 1 the offsets are 4, 7, 12, which on base 60 gives 64, 67,
        // 72.
        const std::size_t p = (inversion + i) % n;
        const int h = intervals[p] + (p < inversion ? 12 : 0);
        const auto pitch_class = static_cast<std::uint8_t>((h % 12 + chord.root) % 12);
        add_unique(hand, nearest_in(right, pitch_class, base + h));
    }
    if (close_gaps && hand.size() >= 2) {
        std::ranges::sort(hand);
        // Works upwards, so each gap is measured from a note already settled. A gap above 14 is
        // still above 2 after the drop, so notes neither cross nor merge: 48 and 64 become 48 and
        // 52.
        for (std::size_t i = 1; i < hand.size(); ++i) {
            while (hand[i] - hand[i - 1] > 14 && right.holds(hand[i] - 12)) hand[i] -= 12;
        }
    }
    std::ranges::sort(hand);
    return hand;
}

std::vector<fret::Note> notes_of(std::span<const int> keys) {
    std::vector<fret::Note> notes;
    notes.reserve(keys.size());
    for (int key : keys) notes.push_back(fret::note_from_midi(static_cast<std::uint16_t>(key)));
    return notes;
}

// Both hands must be non-empty and ascending: the spans read their ends, and the mean divides by
// the right hand's size.
HandVoicing score_voicing(const harmony::Chord& chord, std::span<const int> left, std::span<const int> right,
                          std::size_t inversion) {
    HandVoicing voicing;
    voicing.chord_name = chord.name;
    voicing.left_hand = notes_of(left);
    voicing.right_hand = notes_of(right);
    voicing.left_span = static_cast<std::int16_t>(left.back() - left.front());
    voicing.right_span = static_cast<std::int16_t>(right.back() - right.front());
    std::vector<std::uint8_t> sounding;
    for (int key : left) sounding.push_back(static_cast<std::uint8_t>(key % 12));
    for (int key : right) sounding.push_back(static_cast<std::uint8_t>(key % 12));
    std::ranges::sort(sounding);
    sounding.erase(std::unique(sounding.begin(), sounding.end()), sounding.end());
    for (std::uint8_t pitch_class : harmony::chord_pitch_classes(chord)) {
        if (!std::ranges::binary_search(sounding, pitch_class)) {
            voicing.missing_pitch_classes.push_back(pitch_class);
        }
    }
    voicing.sounding_pitch_classes = std::move(sounding);
    voicing.inversion = inversion;
    // Single precision in this exact order: stored voicings are compared with these costs.
    int sum = 0;
    for (int key : right) sum += key;
    const float mean = static_cast<float>(sum) / static_cast<float>(right.size());
    // A missing chord tone costs 12, each semitone of right-hand span beyond 15 costs 0.8, and
    // each of left-hand span beyond 12 costs 0.5.
    const float spread = (static_cast<float>(voicing.missing_pitch_classes.size()) * 12.0f +
                          static_cast<float>(std::max(voicing.right_span - 15, 0)) * 0.8f) +
                         static_cast<float>(std::max(voicing.left_span - 12, 0)) * 0.5f;
    // For C as 60, 64, 67 the mean is 63.67, a third of a key from 64, so the cost is about 0.027.
    // Each inversion step adds 1.
    voicing.cost = (std::fabs(mean - 64.0f) * 0.08f + spread) + static_cast<float>(inversion);
    return voicing;
}

// Cost ascending with NaN last (a strict total order, so sorting is defined), then inversion.
bool cheaper(const HandVoicing& a, const HandVoicing& b) {
    const bool a_nan = std::isnan(a.cost);
    const bool b_nan = std::isnan(b.cost);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.cost != b.cost) return a.cost < b.cost;
    return a.inversion < b.inversion;
}

}  // namespace

std::optional<fret::Note> nearest_key(std::int16_t low, std::int16_t high, std::uint8_t pitch_class,
                                      std::int16_t target) {
    std::optional<int> best;
    for (int key = std::max<int>(low, 0); key <= std::min<int>(high, 127); ++key) {
        if (key % 12 != pitch_class) continue;
        // Keys rise and the comparison is strict, so the first of two equally close keys stays.
        if (!best || std::abs(key - target) < std::abs(*best - target)) best = key;
    }
    if (!best) return std::nullopt;
    return fret::note_from_midi(static_cast<std::uint16_t>(*best));
}

std::expected<std::vector<HandVoicing>, HandVoicingError> search_hand_voicings(std::string_view symbol,
                                                                               const KeyboardHandRanges& ranges) {
    auto chord = harmony::parse_chord_symbol(symbol);
    if (!chord) {
        return std::unexpected(HandVoicingError{HandVoicingError::Kind::ChordSymbol, chord.error()});
    }
    // Checked before clipping, which would otherwise hide an out-of-range end: a right_high of 128
    // would shrink to 108.
    if (!range_is_valid(ranges.keyboard_low, ranges.keyboard_high) ||
        !range_is_valid(ranges.left_low, ranges.left_high) || !range_is_valid(ranges.right_low, ranges.right_high)) {
        return failure(HandVoicingError::Kind::InvalidHandRanges);
    }
    const KeyRange left{std::max(ranges.keyboard_low, ranges.left_low),
                        std::min(ranges.keyboard_high, ranges.left_high)};
    KeyRange right{std::max(ranges.keyboard_low, ranges.right_low), std::min(ranges.keyboard_high, ranges.right_high)};
    if (left.empty() || right.empty()) return failure(HandVoicingError::Kind::InvalidHandRanges);

    auto left_hand = build_left_hand(*chord, left, ranges);
    if (!left_hand) return std::unexpected(left_hand.error());
    const std::vector<int>& left_keys = left_hand->keys;
    if (chord->bass != harmony::no_bass) {
        // The right hand never goes below a slash bass.
        right.low = std::max(right.low, left_keys.front());
        if (right.empty()) return failure(HandVoicingError::Kind::NoPlayableVoicing);
    }

    const std::vector<int> intervals = right_hand_intervals(*chord);
    const std::size_t n = intervals.size();
    const std::size_t inversions = std::min<std::size_t>(n, 4);
    // If the right range holds no root, 60 still serves as the base and the chord tones are pulled
    // into the range one by one.
    const int base = nearest_in(right, chord->root, 60).value_or(60);
    const std::size_t notes =
        ranges.max_notes_per_hand == 0 ? 1 : std::min<std::uint64_t>({ranges.max_notes_per_hand, n, 8});
    std::vector<HandVoicing> candidates;
    for (std::size_t j = 0; j < inversions; ++j) {
        const auto right_keys = build_right_hand(*chord, intervals, right, base, notes, j, ranges.close_right_gaps);
        // Skipping an inversion that found no key keeps the others; the search fails when none is
        // left.
        if (right_keys.empty()) continue;
        candidates.push_back(score_voicing(*chord, left_keys, right_keys, j));
    }
    if (candidates.empty()) return failure(HandVoicingError::Kind::NoPlayableVoicing);
    std::ranges::sort(candidates, cheaper);
    const std::uint64_t keep = std::clamp<std::uint64_t>(ranges.max_results, 1, 64);
    if (candidates.size() > keep) candidates.resize(keep);
    return candidates;
}

}  // namespace tarvel::voicing
