#pragma once
// The playable six-string voicings of one harmony inside a fretting-hand window: a bounded
// depth-first enumeration of the string states, each accepted voicing costed by hand effort, the
// cheapest ones kept. The strum planner takes its candidate voicings from here.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "fret-core/fretboard/fingering.hpp"
#include "fret-core/fretboard/note.hpp"
#include "fret-core/fretboard/voicing.hpp"

namespace tarvel::fret {

// How the caller fixes one string; Free leaves the choice to the search.
enum class PinKind : std::uint8_t { Muted = 0, Open = 1, Fretted = 2, Free = 3 };

// One string's pin; the fret is read only for Fretted.
struct StringPin {
    PinKind kind = PinKind::Free;
    std::uint8_t fret = 0;

    bool operator==(const StringPin&) const = default;
};

// What the voicings must sound and where the hand may go. Pitch-class fields use 12 for none.
struct VoicingSearchRequest {
    std::vector<std::uint8_t> allowed_pitch_classes;
    std::vector<std::uint8_t> required_pitch_classes;
    std::uint64_t candidate_budget = 1;  // 1..=256 voicings kept
    std::array<StringPin, six_strings> pins{};
    std::array<std::uint8_t, six_strings> open_string_weights{};
    std::optional<std::uint8_t> top_pitch;  // the highest sounding MIDI pitch, exactly
    OpenStringPitches open_string_pitches{};
    BarreUse allow_barre = BarreUse::Allowed;
    bool allow_inner_mutes = false;                // when clear, the sounding strings form one run
    std::uint8_t preferred_bass_pitch_class = 12;  // soft: costs 2.0 when missed
    std::uint8_t required_bass_pitch_class = 12;
    std::uint8_t required_top_pitch_class = 12;
    std::uint8_t lowest_fret = 0;
    std::uint8_t highest_fret = 12;             // at most 24
    std::uint8_t maximum_fret_span = 4;         // 0..=8
    std::uint8_t minimum_sounding_strings = 1;  // 1..=6

    bool operator==(const VoicingSearchRequest&) const = default;
};

// One accepted voicing with its fretting and its hand-effort cost.
struct VoicingCandidate {
    SixStringVoicing voicing;
    std::array<std::optional<std::uint8_t>, six_strings> pitches{};
    FrettingHandFacts facts;
    float cost = 0.0f;
    std::uint8_t difficulty = 0;  // 0 easy, 1 moderate, 2 hard

    bool operator==(const VoicingCandidate&) const = default;
};

// The kept voicings, cheapest first, and how far the enumeration went.
struct VoicingSearchResult {
    std::vector<VoicingCandidate> candidates;
    std::uint64_t leaves_evaluated = 0;
    std::uint64_t nodes_visited = 0;
    bool truncated = false;  // a search limit stopped the enumeration early

    bool operator==(const VoicingSearchResult&) const = default;
};

// A request the search refuses before enumerating anything.
enum class VoicingSearchError : std::uint8_t { InvalidBounds, PinOutsideWindow, RequiredOutsideMaterial };

[[nodiscard]] std::string_view to_string(VoicingSearchError error);

// The enumeration stops on entering a node past this count, or after this many leaves.
inline constexpr std::uint64_t material_search_node_limit = 1'999'999;
inline constexpr std::uint64_t material_search_leaf_limit = 250'000;

// Ties between equal costs break on this key: per position Muted 0, Open 1, Fretted fret + 1.
[[nodiscard]] std::array<std::uint8_t, six_strings> voicing_key(const SixStringVoicing& voicing);

// The kept voicings of `request`, or the first fault of the request. Truncation is a flag.
[[nodiscard]] std::expected<VoicingSearchResult, VoicingSearchError> search_voicing_material(
    const VoicingSearchRequest& request);

}  // namespace tarvel::fret
