/*
 * Finds playable grips for chord symbols and picks one per chord so that the whole section costs
 * least. A symbol becomes pitch-class sets, from the quality table or else from the hand-voicing
 * search, and each set becomes close shapes over a range of lowest keys. voice_section_harmony
 * gathers these candidates through a cache, then runs a shortest-path search over them: a forward
 * pass adds each grip's own cost and the cost of moving to it, and a backward pass reads off the
 * winners. The search holds pointers into the cache, which must therefore outlive it.
 */
#include "arranger-core/keys/harmony/keyboard_harmony.hpp"

#include <algorithm>
#include <limits>

#include "arranger-core/strum/sequence_change_cost.hpp"
#include "base-core/checked_math.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::arranger {
namespace {

// The lowest key runs over 54 to 67 inclusive, 14 neighbouring keys, so every pitch class occurs
// at least once and a non-empty set of pitch classes always yields a shape. Classes 6 and 7 occur
// twice, an octave apart.
constexpr int lowest_grip_key = 54;
constexpr int highest_grip_low_key = 67;
constexpr std::size_t max_pitch_classes = 4;

// The comping request: no fifth, no doubling, gaps closed.
constexpr voicing::KeyboardHandRanges comping_hand_ranges{.max_results = 12,
                                                          .max_notes_per_hand = 4,
                                                          .keyboard_low = 21,
                                                          .keyboard_high = 108,
                                                          .left_low = 28,
                                                          .left_high = 60,
                                                          .right_low = 48,
                                                          .right_high = 84,
                                                          .left_fifth = false,
                                                          .left_doubling = false,
                                                          .close_right_gaps = true};

// Once four classes are held, further ones are dropped, so the order of calls decides which tones
// survive. Root 7 with interval 10 gives 17 % 12 = 5.
void add_pitch_class(std::vector<std::uint8_t>& set, int root, int interval) {
    const auto pitch_class = static_cast<std::uint8_t>((root + interval) % 12);
    if (set.size() < max_pitch_classes && std::ranges::find(set, pitch_class) == set.end()) {
        set.push_back(pitch_class);
    }
}

std::string cannot_voice(std::string_view symbol) {
    return "Cannot voice " + std::string(symbol) + " on the keyboard.";
}

std::uint64_t move_cost(const KeyboardGrip& from, const KeyboardGrip& to) {
    return sequence_change_cost(from, to);  // 0 into or out of a rest
}

// One candidate in the path search: total is the cheapest cost of any path ending in this grip,
// and predecessor is the index in the previous layer that path came from. In the first layer
// predecessor is a meaningless 0.
struct LayerEntry {
    const KeyboardGrip* grip;
    std::uint64_t total;
    std::size_t predecessor;
};

}  // namespace

void add_close_keyboard_shapes(std::vector<std::uint8_t> pitch_classes, std::vector<KeyboardGrip>& shapes) {
    std::ranges::sort(pitch_classes);
    pitch_classes.erase(std::unique(pitch_classes.begin(), pitch_classes.end()), pitch_classes.end());
    for (int low = lowest_grip_key; low <= highest_grip_low_key; ++low) {
        if (!std::ranges::binary_search(pitch_classes, static_cast<std::uint8_t>(low % 12))) continue;
        KeyboardGrip shape;
        for (std::uint8_t pitch_class : pitch_classes) {
            // The second % 12 folds the negative remainders C++ can give back into 0 to 11. For
            // classes 0, 4, 7 and low 55 (class 7), the steps are 5, 9 and 0, giving 60, 64 and
            // 55; hence the sort that follows.
            shape.push_back(static_cast<std::uint8_t>(low + ((pitch_class - low % 12) % 12 + 12) % 12));
        }
        std::ranges::sort(shape);
        if (shape.size() == 1) shape.push_back(static_cast<std::uint8_t>(low + 12));
        if (std::ranges::find(shapes, shape) == shapes.end()) shapes.push_back(std::move(shape));
    }
}

std::expected<std::vector<KeyboardGrip>, std::string> voice_keyboard_chord(std::string_view symbol) {
    return voice_keyboard_chord(symbol, voicing::search_hand_voicings);
}

std::expected<std::vector<KeyboardGrip>, std::string> voice_keyboard_chord(std::string_view symbol,
                                                                           HandVoicingSearch fallback) {
    std::vector<KeyboardGrip> shapes;
    if (const auto parsed = harmony::parse_chord_quality(symbol)) {
        std::vector<std::uint8_t> set;
        // The quality's voicing goes in before its full tone list, so its tones have first claim
        // on the four places.
        for (std::uint8_t interval : parsed->quality->voicing) add_pitch_class(set, parsed->root, interval);
        for (std::uint8_t interval : parsed->quality->tones) add_pitch_class(set, parsed->root, interval);
        add_close_keyboard_shapes(std::move(set), shapes);
    } else {
        const auto voicings = fallback(symbol, comping_hand_ranges);
        if (!voicings) return std::unexpected(cannot_voice(symbol));
        for (const voicing::HandVoicing& voiced : *voicings) {
            std::vector<std::uint8_t> set;
            for (const auto& note : voiced.left_hand) set.push_back(note.pitch_class);
            for (const auto& note : voiced.right_hand) set.push_back(note.pitch_class);
            add_close_keyboard_shapes(std::move(set), shapes);
        }
    }
    // Reached when the search succeeds with no voicings or when no pitch classes were gathered.
    if (shapes.empty()) return std::unexpected("No playable keyboard shape for " + std::string(symbol) + ".");
    return shapes;
}

// Relies on ascending keys, so front and back are the outer ones. Keys 60 and 62 have span 2 and
// cost 3 * 3 + 4 + 2 = 15, while 60, 64, 67 costs just 1 + 2 = 3.
std::uint64_t keyboard_grip_cost(const KeyboardGrip& grip) {
    if (grip.empty()) return 0;
    const int low = grip.front();
    const int high = grip.back();
    const int span = high - low;
    const int narrow = span < 6 ? 3 * (5 - span) : 0;
    return static_cast<std::uint64_t>(narrow + std::abs(high - 66) + std::abs(low - 58));
}

std::expected<const std::vector<KeyboardGrip>*, std::string> KeyboardGripCache::candidates(std::string_view symbol) {
    auto found = by_symbol_.find(symbol);
    if (found == by_symbol_.end()) {
        auto voiced = voice_keyboard_chord(symbol);
        if (!voiced) return std::unexpected(std::move(voiced.error()));
        found = by_symbol_.emplace(std::string(symbol), std::move(*voiced)).first;
    }
    // Map nodes stay in place when others are inserted, so this pointer remains valid while later
    // symbols are added. Failures are not stored.
    return &found->second;
}

bool is_no_chord_symbol(std::string_view symbol) {
    constexpr std::string_view label = "n.c.";
    return symbol.size() == label.size() && std::ranges::equal(symbol, label, [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

bool is_keyboard_rest(const sequencer::ChordEvent& chord) {
    return chord.kind == sequencer::ChordKind::FreeLabel && is_no_chord_symbol(chord.symbol);
}

std::expected<std::vector<KeyboardChord>, std::string> voice_section_harmony(const sequencer::Song& section) {
    if (section.chords.size() > max_keyboard_chords) {
        return std::unexpected(std::string("Too many harmonies for the keyboard part."));
    }
    // A rest takes part in the search as a single empty grip of cost 0, so its layer is never
    // empty. Being static, the list outlives the pointers taken to it.
    static const std::vector<KeyboardGrip> rest_candidates{KeyboardGrip{}};
    KeyboardGripCache cache;
    std::vector<KeyboardChord> chords;
    std::vector<const std::vector<KeyboardGrip>*> candidates;
    chords.reserve(section.chords.size());
    candidates.reserve(section.chords.size());
    for (const sequencer::ChordEvent& event : section.chords) {
        if (is_keyboard_rest(event)) {
            candidates.push_back(&rest_candidates);
        } else {
            auto voiced = cache.candidates(event.symbol);
            if (!voiced) return std::unexpected(std::move(voiced.error()));
            candidates.push_back(*voiced);
        }
        chords.push_back(KeyboardChord{
            event.symbol, {}, event.start_tick, base::saturating_add(event.start_tick, event.length_ticks)});
    }
    if (chords.empty()) return chords;

    // Each layer holds the candidates of one chord. For a C chord followed by a rest, the four C
    // grips cost 5, 3, 12 and 19; the rest's one entry then has total 3 and predecessor 1, so 60,
    // 64, 67 is chosen for the C.
    std::vector<std::vector<LayerEntry>> layers(chords.size());
    for (const KeyboardGrip& grip : *candidates[0]) {
        layers[0].push_back({&grip, keyboard_grip_cost(grip), 0});
    }
    for (std::size_t c = 1; c < chords.size(); ++c) {
        const auto& previous = layers[c - 1];
        for (const KeyboardGrip& grip : *candidates[c]) {
            std::size_t best = 0;
            std::uint64_t best_value = std::numeric_limits<std::uint64_t>::max();
            for (std::size_t p = 0; p < previous.size(); ++p) {
                const std::uint64_t value = base::saturating_add(previous[p].total, move_cost(*previous[p].grip, grip));
                // The strict comparison keeps the earliest of equal candidates. Testing p == 0
                // takes the first one even if its sum has saturated at the maximum.
                if (p == 0 || value < best_value) {
                    best = p;
                    best_value = value;
                }
            }
            layers[c].push_back({&grip, base::saturating_add(keyboard_grip_cost(grip), best_value), best});
        }
    }
    const auto& last = layers.back();
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < last.size(); ++i) {
        if (last[i].total < last[chosen].total) chosen = i;
    }
    // Walks back from the cheapest final entry; the grip must be copied before chosen is replaced
    // by the index for the layer before.
    for (std::size_t c = chords.size(); c-- > 0;) {
        chords[c].grip = *layers[c][chosen].grip;
        chosen = layers[c][chosen].predecessor;
    }
    return chords;
}

}  // namespace tarvel::arranger
