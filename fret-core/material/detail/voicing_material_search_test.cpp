/*
 * Tests the voicing search in two ways: faulty requests must be refused with the exact message,
 * and valid ones are compared with Reference, which applies the rules to every complete voicing
 * without pruning. A small C major request is the usual starting point, and each case changes a
 * few of its fields. The remaining tests fix the output order, the node and leaf counts and the
 * behaviour at the limits. Whole candidates are compared, so a change to the search's acceptance
 * or cost rules must be repeated in Reference.
 */
#include "fret-core/material/voicing_material_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

namespace tarvel::fret {
namespace {

constexpr OpenStringPitches standard_tuning{40, 45, 50, 55, 59, 64};

// Five states per string (muted, open, frets 1 to 3) keep the exhaustive reference at 5^6 = 15,625
// voicings. That number grows with the sixth power of the states, so widen the window with care.
VoicingSearchRequest c_major_request() {
    VoicingSearchRequest r;
    r.allowed_pitch_classes = {0, 4, 7};
    r.required_pitch_classes = {0, 4, 7};
    r.candidate_budget = 256;
    r.open_string_pitches = standard_tuning;
    r.lowest_fret = 0;
    r.highest_fret = 3;
    r.maximum_fret_span = 3;
    r.minimum_sounding_strings = 3;
    return r;
}

TEST(VoicingMaterialSearch, RefusesBadRequestsWithTheirTexts) {
    struct Case {
        const char* name;
        void (*change)(VoicingSearchRequest&);
        std::string_view text;
    };
    // One bounds case fails only through a sum: 110 + 20 = 130 is above the MIDI maximum of 127,
    // although either field alone is in range.
    constexpr std::string_view bounds = "Invalid physical voicing search bounds";
    constexpr std::string_view pin = "A pinned fret lies outside the hand window";
    constexpr std::string_view material = "Required notes are outside the allowed material";
    // clang-format off
    const Case cases[] = {
        {"highest fret 25", [](VoicingSearchRequest& r) { r.highest_fret = 25; }, bounds},
        {"window reversed", [](VoicingSearchRequest& r) { r.lowest_fret = 5; r.highest_fret = 4; }, bounds},
        {"budget 0", [](VoicingSearchRequest& r) { r.candidate_budget = 0; }, bounds},
        {"budget 257", [](VoicingSearchRequest& r) { r.candidate_budget = 257; }, bounds},
        {"span 9", [](VoicingSearchRequest& r) { r.maximum_fret_span = 9; }, bounds},
        {"minimum strings 0", [](VoicingSearchRequest& r) { r.minimum_sounding_strings = 0; }, bounds},
        {"minimum strings 7", [](VoicingSearchRequest& r) { r.minimum_sounding_strings = 7; }, bounds},
        {"open 110 at fret 20",
         [](VoicingSearchRequest& r) { r.open_string_pitches[5] = 110; r.highest_fret = 20; }, bounds},
        {"pin at fret zero", [](VoicingSearchRequest& r) { r.pins[2] = {PinKind::Fretted, 0}; }, pin},
        {"pin above window", [](VoicingSearchRequest& r) { r.pins[2] = {PinKind::Fretted, 4}; }, pin},
        {"pin below window",
         [](VoicingSearchRequest& r) { r.lowest_fret = 2; r.pins[0] = {PinKind::Fretted, 1}; }, pin},
        {"required F sharp", [](VoicingSearchRequest& r) { r.required_pitch_classes = {6}; }, material},
        // Bounds are checked before pins, pins before material.
        {"bounds before pins",
         [](VoicingSearchRequest& r) { r.maximum_fret_span = 9; r.pins[2] = {PinKind::Fretted, 0}; },
         bounds},
        {"pins before material",
         [](VoicingSearchRequest& r) { r.required_pitch_classes = {6}; r.pins[2] = {PinKind::Fretted, 9}; },
         pin},
    };
    // clang-format on
    for (const Case& c : cases) {
        VoicingSearchRequest r = c_major_request();
        c.change(r);
        const auto result = search_voicing_material(r);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(to_string(result.error()), c.text) << c.name;
    }
}

// Class 6 is not in the allowed list {0, 4, 7}, so requiring it alone is refused. Each case brings
// it in another way: 66 % 12 = 6, and fret 2 on the last string gives 64 + 2 = 66. Only acceptance
// of the request is checked, not that voicings are found.
TEST(VoicingMaterialSearch, MaterialFromBassTopAndPinsSatisfiesRequiredNotes) {
    struct Case {
        const char* name;
        void (*change)(VoicingSearchRequest&);
    };
    const Case cases[] = {
        {"required bass", [](VoicingSearchRequest& r) { r.required_bass_pitch_class = 6; }},
        {"required top", [](VoicingSearchRequest& r) { r.required_top_pitch_class = 6; }},
        {"top pitch", [](VoicingSearchRequest& r) { r.top_pitch = 66; }},
        {"pinned fret",
         [](VoicingSearchRequest& r) {
             r.pins[5] = {PinKind::Fretted, 2};
         }},
    };
    for (const Case& c : cases) {
        VoicingSearchRequest r = c_major_request();
        r.required_pitch_classes = {6};
        c.change(r);
        EXPECT_TRUE(search_voicing_material(r).has_value()) << c.name;
    }
}

// The slow reference: every combination of states in the window, judged whole, no pruning.
struct Reference {
    const VoicingSearchRequest& r;

    // Returns the costed candidate, or nothing at the first rule the complete voicing breaks. Pins
    // are not consulted, so the comparison holds only for requests that leave every string Free.
    std::optional<VoicingCandidate> judge(const SixStringVoicing& v) const {
        std::array<std::optional<std::uint8_t>, six_strings> pitches{};
        int sounding = 0;
        // Sentinels: first below 0 means no sounding string yet, and highest_fret below 0 means no
        // fretted string.
        int first = -1;
        int last = -1;
        int lowest_fret = 99;
        int highest_fret = -1;
        unsigned weight = 0;
        for (int p = 0; p < 6; ++p) {
            const StringState s = v.strings[p];
            if (s.kind == StringKind::Muted) continue;
            pitches[p] = r.open_string_pitches[p] + (s.kind == StringKind::Fretted ? s.fret : 0);
            ++sounding;
            if (first < 0) first = p;
            last = p;
            if (s.kind == StringKind::Fretted) {
                lowest_fret = std::min<int>(lowest_fret, s.fret);
                highest_fret = std::max<int>(highest_fret, s.fret);
            } else {
                weight += r.open_string_weights[p];
            }
        }
        if (sounding < r.minimum_sounding_strings) return std::nullopt;
        // Sounding positions 1 and 3 alone give 3 - 1 + 1 = 3 against a count of 2, which reveals
        // the mute between them. Mutes outside the run pass.
        if (!r.allow_inner_mutes && last - first + 1 != sounding) return std::nullopt;
        const int span = highest_fret < 0 ? 0 : highest_fret - lowest_fret;
        if (span > r.maximum_fret_span) return std::nullopt;
        // Bass and top go by pitch, not by string order: in standard tuning fret 8 on position 0
        // sounds 48, above the open 45 next to it.
        int bass = 999;
        int top = -1;
        for (const auto& p : pitches) {
            if (p) bass = std::min<int>(bass, *p), top = std::max<int>(top, *p);
        }
        auto allowed = [&](int pitch) { return std::ranges::count(r.allowed_pitch_classes, pitch % 12) > 0; };
        for (const std::uint8_t pc : r.required_pitch_classes) {
            if (std::ranges::none_of(pitches, [&](auto p) { return p && *p % 12 == pc; })) {
                return std::nullopt;
            }
        }
        // The value 12 can never equal a pitch % 12, so it also switches off the matching
        // exemptions below.
        if (r.required_bass_pitch_class != 12 && bass % 12 != r.required_bass_pitch_class) return std::nullopt;
        if (r.required_top_pitch_class != 12 && top % 12 != r.required_top_pitch_class) return std::nullopt;
        if (r.top_pitch && top != *r.top_pitch) return std::nullopt;
        for (int p = 0; p < 6; ++p) {
            if (!pitches[p]) continue;
            const int pitch = *pitches[p];
            // A note outside the allowed list passes only as the top or bass that the request
            // itself fixes. With material {0, 4, 10} and top pitch 67, class 7 is accepted at 67
            // and nowhere lower.
            const bool ok = allowed(pitch) ||
                            (pitch == top &&
                             (pitch % 12 == r.required_top_pitch_class || (r.top_pitch && pitch == *r.top_pitch))) ||
                            (pitch == bass && pitch % 12 == r.required_bass_pitch_class);
            if (!ok) return std::nullopt;
        }
        auto facts = analyze_voicing_fingering(v, r.allow_barre);
        if (!facts) return std::nullopt;
        // Costs are compared with ==, so the order of these float operations matters as much as
        // the constants. Three fingers on frets 1 to 3 without a barre cost 2.4 + 2.8 + 0.25 =
        // 5.45 before open weights and bass penalty.
        float cost = 0.8f * static_cast<float>(facts->fingers_used);
        if (highest_fret >= 0) {
            cost += 1.4f * static_cast<float>(span);
            cost += 0.25f * static_cast<float>(lowest_fret);
        }
        if (facts->barre) cost += 1.5f;
        cost -= 0.4f * static_cast<float>(weight);
        // A missed preference adds cost but never rejects, and it counts only when no bass is
        // required.
        if (r.required_bass_pitch_class == 12 && r.preferred_bass_pitch_class != 12 &&
            bass % 12 != r.preferred_bass_pitch_class) {
            cost += 2.0f;
        }
        const int top_fret = std::max(highest_fret, 0);
        // The grade uses the final cost, so the 5.45 shape is easy, but open weight 4 and a missed
        // preferred bass make it 5.45 - 1.6 + 2.0 = 5.85, moderate.
        const std::uint8_t difficulty = (cost <= 5.5f && !facts->barre && top_fret <= 3 && span <= 3) ? 0
                                        : (cost <= 11.5f && span <= 4)                                ? 1
                                                                                                      : 2;
        return VoicingCandidate{v, pitches, *facts, cost, difficulty};
    }

    std::vector<VoicingCandidate> all() const {
        std::vector<StringState> states{{StringKind::Muted, 0}, {StringKind::Open, 0}};
        // Fret 0 is left out because Open already stands for it. Open and muted remain available
        // wherever the window lies.
        for (int f = std::max<int>(1, r.lowest_fret); f <= r.highest_fret; ++f) {
            states.push_back({StringKind::Fretted, static_cast<std::uint8_t>(f)});
        }
        std::vector<VoicingCandidate> found;
        SixStringVoicing v;
        // The lambda is handed itself as self so that it can recurse. All depths share v: position
        // p is overwritten before each descent, so nothing needs undoing.
        auto walk = [&](auto&& self, int p) -> void {
            if (p == 6) {
                if (auto c = judge(v)) found.push_back(*c);
                return;
            }
            for (const StringState& s : states) {
                v.strings[p] = s;
                self(self, p + 1);
            }
        };
        walk(walk, 0);
        std::ranges::stable_sort(found, [](const VoicingCandidate& a, const VoicingCandidate& b) {
            if (a.cost != b.cost) return a.cost < b.cost;
            return voicing_key(a.voicing) < voicing_key(b.voicing);
        });
        // Cutting must follow the sort, or the budget would keep the first voicings found instead
        // of the cheapest.
        if (found.size() > r.candidate_budget) found.resize(r.candidate_budget);
        return found;
    }
};

TEST(VoicingMaterialSearch, AgreesWithTheExhaustiveReference) {
    struct Case {
        const char* name;
        void (*change)(VoicingSearchRequest&);
    };
    const Case cases[] = {
        {"C major, open position", [](VoicingSearchRequest&) {}},
        {"inner mutes allowed", [](VoicingSearchRequest& r) { r.allow_inner_mutes = true; }},
        {"budget 5", [](VoicingSearchRequest& r) { r.candidate_budget = 5; }},
        {"open weights and preferred bass",
         [](VoicingSearchRequest& r) {
             r.open_string_weights = {1, 2, 3, 1, 2, 3};
             r.preferred_bass_pitch_class = 4;
         }},
        {"required bass G",
         [](VoicingSearchRequest& r) {
             r.required_bass_pitch_class = 7;
             r.required_pitch_classes = {0, 4};
         }},
        {"top pitch 67 over C7 material",
         [](VoicingSearchRequest& r) {
             // Pitch 67 is class 7, outside this material, so it enters only as the fixed top. In
             // this window only fret 3 on the last string reaches it.
             r.allowed_pitch_classes = {0, 4, 10};
             r.required_pitch_classes = {0, 4};
             r.top_pitch = 67;
         }},
        {"required top F sharp as a tension",
         [](VoicingSearchRequest& r) {
             r.required_top_pitch_class = 6;
             r.required_pitch_classes = {0, 4};
         }},
        {"no barre, window 2..5",
         [](VoicingSearchRequest& r) {
             r.allow_barre = BarreUse::Forbidden;
             r.lowest_fret = 2;
             r.highest_fret = 5;
         }},
        {"barre window 5..8, A minor",
         [](VoicingSearchRequest& r) {
             r.allowed_pitch_classes = {9, 0, 4};
             r.required_pitch_classes = {9, 0, 4};
             r.lowest_fret = 5;
             r.highest_fret = 8;
             r.minimum_sounding_strings = 4;
         }},
        {"six strings", [](VoicingSearchRequest& r) { r.minimum_sounding_strings = 6; }},
        {"span 1",
         [](VoicingSearchRequest& r) {
             // Even with a minimum of 1, the three required classes take at least three strings,
             // as each string sounds one note.
             r.maximum_fret_span = 1;
             r.minimum_sounding_strings = 1;
         }},
    };
    for (const Case& c : cases) {
        VoicingSearchRequest r = c_major_request();
        c.change(r);
        const auto result = search_voicing_material(r);
        ASSERT_TRUE(result.has_value()) << c.name;
        // A truncated run may have missed cheaper voicings, so it could not be compared with the
        // full list.
        EXPECT_FALSE(result->truncated) << c.name;
        const std::vector<VoicingCandidate> expected = Reference{r}.all();
        EXPECT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(result->candidates, expected) << c.name;
    }
}

// One muted string leaves at most five sounding, so a minimum of six rules out mutes. The
// non-empty assertion keeps the loop from passing without checking anything.
TEST(VoicingMaterialSearch, SixStringMinimumMutesNothing) {
    VoicingSearchRequest r = c_major_request();
    r.minimum_sounding_strings = 6;
    const auto result = search_voicing_material(r);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->candidates.empty());
    for (const VoicingCandidate& c : result->candidates) {
        for (const StringState& s : c.voicing.strings) EXPECT_NE(s.kind, StringKind::Muted);
    }
}

TEST(VoicingMaterialSearch, InnerMuteNeedsPermission) {
    // String 4 muted between sounding strings 5 and 3: x3x010-style gaps.
    auto has_gap = [](const VoicingCandidate& c) {
        const auto& s = c.voicing.strings;
        return s[1].kind != StringKind::Muted && s[2].kind == StringKind::Muted && s[3].kind != StringKind::Muted;
    };
    VoicingSearchRequest r = c_major_request();
    const auto closed = search_voicing_material(r);
    ASSERT_TRUE(closed.has_value());
    EXPECT_TRUE(std::ranges::none_of(closed->candidates, has_gap));
    r.allow_inner_mutes = true;
    const auto open = search_voicing_material(r);
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(std::ranges::any_of(open->candidates, has_gap));
}

TEST(VoicingMaterialSearch, EqualCostsComeOutInKeyOrder) {
    VoicingSearchRequest r = c_major_request();
    const auto all = search_voicing_material(r);
    ASSERT_TRUE(all.has_value());
    const auto& list = all->candidates;
    // Strict comparison in both branches also rules out a voicing listed twice, because its
    // entries would share both cost and key.
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i - 1].cost == list[i].cost) {
            EXPECT_LT(voicing_key(list[i - 1].voicing), voicing_key(list[i].voicing));
        } else {
            EXPECT_LT(list[i - 1].cost, list[i].cost);
        }
    }
    // A smaller budget may only shorten the list, so the single voicing kept must be the cheapest
    // of the longer one.
    r.candidate_budget = 1;
    const auto one = search_voicing_material(r);
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->candidates.size(), 1u);
    EXPECT_EQ(one->candidates.front(), list.front());
}

// Keys compare from position 0 on, where open gives 1 and fret 1 gives 2.
TEST(VoicingMaterialSearch, OpenBeatsFrettedAtTheFirstDifferingPosition) {
    SixStringVoicing open;
    SixStringVoicing fretted;
    open.strings[0] = {StringKind::Open, 0};
    fretted.strings[0] = {StringKind::Fretted, 1};
    EXPECT_LT(voicing_key(open), voicing_key(fretted));
    EXPECT_LT(voicing_key(SixStringVoicing{}), voicing_key(open));
}

TEST(VoicingMaterialSearch, FiveFingerWindowGivesAnEmptyListNotAnError) {
    VoicingSearchRequest r = c_major_request();
    r.allowed_pitch_classes = {};
    r.required_pitch_classes = {};
    r.lowest_fret = 1;
    r.highest_fret = 5;
    r.maximum_fret_span = 4;
    r.minimum_sounding_strings = 6;
    // Five different frets on five strings plus one more: no barre at the lowest fret helps.
    r.pins = {StringPin{PinKind::Fretted, 1}, {PinKind::Fretted, 2}, {PinKind::Fretted, 3},
              {PinKind::Fretted, 4},          {PinKind::Fretted, 5}, {PinKind::Fretted, 5}};
    const auto result = search_voicing_material(r);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->candidates.empty());
    // With every string pinned there is a single path: the root and one node per string make 1 + 6
    // = 7 nodes and one leaf. Reaching that leaf shows that the voicing was rejected as a whole,
    // not pruned on the way.
    EXPECT_EQ(result->leaves_evaluated, 1u);
    EXPECT_EQ(result->nodes_visited, 7u);
}

// Muted, open and 24 frets give 26 states per string, or 26^6 = 308,915,776 combinations before
// pruning, far past both limits.
TEST(VoicingMaterialSearch, WideOpenSearchStopsAtItsLimitsAndKeepsWhatItFound) {
    VoicingSearchRequest r;
    r.allowed_pitch_classes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    r.candidate_budget = 256;
    r.open_string_pitches = standard_tuning;
    r.lowest_fret = 0;
    r.highest_fret = 24;
    r.maximum_fret_span = 8;
    r.minimum_sounding_strings = 1;
    r.allow_inner_mutes = true;
    const auto result = search_voicing_material(r);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->truncated);
    // The node that crosses the limit is counted before the search stops, hence the + 1, while
    // leaves stop exactly on their limit. One of the two must have been hit.
    EXPECT_LE(result->nodes_visited, material_search_node_limit + 1);
    EXPECT_LE(result->leaves_evaluated, material_search_leaf_limit);
    EXPECT_TRUE(result->nodes_visited == material_search_node_limit + 1 ||
                result->leaves_evaluated == material_search_leaf_limit);
    EXPECT_EQ(result->candidates.size(), 256u);
}

}  // namespace
}  // namespace tarvel::fret
