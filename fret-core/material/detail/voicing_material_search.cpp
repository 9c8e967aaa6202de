/*
 * Finds playable six-string voicings for a request by depth-first enumeration, choosing one state
 * per string from position 0 upwards. The request is checked first, because the later pitch
 * arithmetic relies on its bounds. Candidate lists are then built for the strings, and branches
 * are cut when too few strings can still sound, an inner mute is forbidden or the fret span grows
 * too wide. Complete voicings are tested against the required notes, fingered, costed and put in a
 * bounded heap, which is finally sorted cheapest first. Node and leaf limits can end the walk
 * early, and the result then carries a truncation flag.
 */
#include "fret-core/material/voicing_material_search.hpp"

#include <algorithm>
#include <bit>

namespace tarvel::fret {

namespace {

constexpr std::uint8_t highest_instrument_fret = 24;
constexpr std::uint8_t widest_span = 8;
constexpr std::uint64_t largest_budget = 256;

using PitchMask = std::uint16_t;

// A listed pitch class outside 0..=11 names nothing and adds nothing.
PitchMask class_bit(unsigned pitch_class) {
    return pitch_class < 12 ? static_cast<PitchMask>(1u << pitch_class) : PitchMask{0};
}
// Octaves fold together: MIDI 60 sets bit 0 and 64 sets bit 4. The remainder stays below 12, so
// the bit fits the 16-bit mask.
PitchMask pitch_bit(unsigned midi) { return static_cast<PitchMask>(1u << (midi % 12)); }
bool in_mask(PitchMask mask, unsigned midi) { return (mask & pitch_bit(midi)) != 0; }

PitchMask class_mask(const std::vector<std::uint8_t>& pitch_classes) {
    PitchMask mask = 0;
    for (const std::uint8_t pc : pitch_classes) mask |= class_bit(pc);
    return mask;
}
bool is_set(std::uint8_t pitch_class) { return pitch_class != no_pitch_class; }

// Collects the pitch classes the request itself can bring in: the allowed list, the bass and top
// demands, and pinned strings. An unset bass or top class is 12 and adds no bit. The first fretted
// pin outside the window ends the collection with an error.
std::expected<PitchMask, VoicingSearchError> material_mask(const VoicingSearchRequest& r) {
    PitchMask mask = class_mask(r.allowed_pitch_classes);
    mask |= class_bit(r.required_bass_pitch_class);
    mask |= class_bit(r.required_top_pitch_class);
    if (r.top_pitch) mask |= pitch_bit(*r.top_pitch);
    // A window starting at 0 still refuses a pin fretted at 0, since an open string has its own
    // pin kind.
    const std::uint8_t lowest_fretted = std::max<std::uint8_t>(1, r.lowest_fret);
    for (std::size_t p = 0; p < six_strings; ++p) {
        const StringPin& pin = r.pins[p];
        const unsigned open = r.open_string_pitches[p];
        if (pin.kind == PinKind::Open) mask |= pitch_bit(open);
        if (pin.kind != PinKind::Fretted) continue;
        if (pin.fret < lowest_fretted || pin.fret > r.highest_fret) {
            return std::unexpected(VoicingSearchError::PinOutsideWindow);
        }
        mask |= pitch_bit(open + pin.fret);
    }
    return mask;
}

// Nothing when the request can be searched, else its first fault.
std::optional<VoicingSearchError> request_fault(const VoicingSearchRequest& r) {
    const bool bounds_hold = r.lowest_fret <= r.highest_fret && r.highest_fret <= highest_instrument_fret &&
                             r.maximum_fret_span <= widest_span && r.minimum_sounding_strings >= 1 &&
                             r.minimum_sounding_strings <= six_strings && r.candidate_budget >= 1 &&
                             r.candidate_budget <= largest_budget;
    if (!bounds_hold) return VoicingSearchError::InvalidBounds;
    for (const std::uint8_t open : r.open_string_pitches) {
        // Checking the highest fret on the open string covers the whole window: open 104 passes
        // with fret 23 (127) but not with fret 24 (128).
        if (open + r.highest_fret > 127) return VoicingSearchError::InvalidBounds;
    }
    const auto mask = material_mask(r);
    if (!mask) return mask.error();
    for (const std::uint8_t pc : r.required_pitch_classes) {
        // A required class above 11 has no bit, so it is refused here instead of being dropped as
        // it would be in the allowed list.
        if ((*mask & class_bit(pc)) == 0) return VoicingSearchError::RequiredOutsideMaterial;
    }
    return std::nullopt;
}

StringState pin_state(const StringPin& pin) {
    switch (pin.kind) {
        case PinKind::Muted:
            return {StringKind::Muted, 0};
        case PinKind::Open:
            return {StringKind::Open, 0};
        default:
            return {StringKind::Fretted, pin.fret};
    }
}

// Muted first, then the open string and the window's frets that can sound usable material.
std::vector<StringState> string_candidates(const VoicingSearchRequest& r, std::size_t position) {
    const PitchMask allowed = class_mask(r.allowed_pitch_classes);
    const StringPin& pin = r.pins[position];
    if (pin.kind != PinKind::Free) return {pin_state(pin)};
    std::vector<StringState> list{{StringKind::Muted, 0}};
    const unsigned open = r.open_string_pitches[position];
    for (unsigned fret = 0; fret <= r.highest_fret; ++fret) {
        // The lower window edge binds fretted notes only: a window of 5 to 8 tries frets 0, 5, 6,
        // 7 and 8.
        if (fret >= 1 && fret < r.lowest_fret) continue;
        const unsigned pitch = open + fret;
        // Deliberately wider than the final rule. A bass or top class is admitted on any free
        // string here, because which string sounds lowest or highest is known only once the
        // voicing is complete; justified() settles it then.
        const bool usable = in_mask(allowed, pitch) ||
                            (is_set(r.required_bass_pitch_class) && pitch % 12 == r.required_bass_pitch_class) ||
                            (is_set(r.required_top_pitch_class) && pitch % 12 == r.required_top_pitch_class) ||
                            (r.top_pitch && pitch == *r.top_pitch);
        if (!usable) continue;
        if (fret == 0) {
            list.push_back({StringKind::Open, 0});
        } else {
            list.push_back({StringKind::Fretted, static_cast<std::uint8_t>(fret)});
        }
    }
    return list;
}

bool sounds(const StringState& state) { return state.kind != StringKind::Muted; }

struct FretExtent {
    bool any = false;
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0;

    // Open and muted strings do not count, so frets 3, 2 and 1 span 2 however many open strings
    // ring beside them.
    [[nodiscard]] std::uint8_t span() const { return any ? highest - lowest : 0; }
};

// Reads only the first `count` strings, because during the walk the positions beyond the current
// depth may still hold states from an earlier branch.
FretExtent fret_extent(const SixStringVoicing& voicing, std::size_t count) {
    FretExtent extent;
    for (std::size_t p = 0; p < count; ++p) {
        const StringState& state = voicing.strings[p];
        if (state.kind != StringKind::Fretted) continue;
        if (!extent.any) {
            extent = {true, state.fret, state.fret};
        } else {
            extent.lowest = std::min(extent.lowest, state.fret);
            extent.highest = std::max(extent.highest, state.fret);
        }
    }
    return extent;
}

// IEEE 754 total order as a signed integer key: negatives below -0.0 below +0.0 below positives.
std::int32_t total_order_key(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    // For a negative value the sign shift yields all ones, and the unsigned shift by one clears
    // the top bit, so the XOR flips everything but the sign. That reverses the order of the
    // negatives: -2.0 sorts below -1.0, and -0.0 becomes -1, just under +0.0 at 0. Positive values
    // pass unchanged.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Equal costs are settled by the voicing key, so the kept set and its order do not depend on how
// the heap arranges ties.
bool cheaper(const VoicingCandidate& a, const VoicingCandidate& b) {
    const std::int32_t ka = total_order_key(a.cost);
    const std::int32_t kb = total_order_key(b.cost);
    if (ka != kb) return ka < kb;
    return voicing_key(a.voicing) < voicing_key(b.voicing);
}

// Serves one search: run() moves the kept candidates out and the counters are not reset. The
// request is held by reference and must outlive the object.
class Enumeration {
public:
    explicit Enumeration(const VoicingSearchRequest& request)
        : request_(request),
          allowed_(class_mask(request.allowed_pitch_classes)),
          required_(class_mask(request.required_pitch_classes)) {
        for (std::size_t p = 0; p < six_strings; ++p) candidates_[p] = string_candidates(request, p);
    }

    VoicingSearchResult run() {
        visit(0, 0, false);
        std::ranges::sort(kept_, cheaper);
        return {std::move(kept_), leaves_, nodes_, truncated_};
    }

private:
    // Returns false once a limit has stopped the enumeration.
    bool visit(std::size_t depth, std::size_t sounding, bool muted_after_sounding) {
        ++nodes_;
        // The node that crosses the limit has already been counted, so a search stopped here
        // reports one node more than the limit.
        if (nodes_ > material_search_node_limit) return stop();
        // Counts all remaining strings as sounding. With 1 sounding at depth 4 and a minimum of 4,
        // at best 1 + 2 = 3 can sound, so the branch is dropped.
        if (sounding + (six_strings - depth) < request_.minimum_sounding_strings) return true;
        if (depth == six_strings) {
            ++leaves_;
            evaluate_leaf();
            // The leaf that reaches the limit is still evaluated before the stop. Leaves count
            // whether or not their voicing is accepted, and reaching the limit marks truncation
            // even if no leaf was left.
            return leaves_ < material_search_leaf_limit || stop();
        }
        for (const StringState& state : candidates_[depth]) {
            const bool sounding_state = sounds(state);
            // Mutes before the first sounding string and after the last are permitted: x32010
            // passes, while x3x010 is cut at the open string after the inner mute.
            if (sounding_state && !request_.allow_inner_mutes && muted_after_sounding) continue;
            voicing_.strings[depth] = state;
            // Adding strings can only widen the span, so a prefix that is already too wide has no
            // valid completion.
            if (fret_extent(voicing_, depth + 1).span() > request_.maximum_fret_span) continue;
            const bool next_muted = muted_after_sounding || (!sounding_state && sounding > 0);
            if (!visit(depth + 1, sounding + (sounding_state ? 1 : 0), next_muted)) return false;
        }
        return true;
    }

    // The false result travels up through all the visit() calls and ends the walk; candidates kept
    // so far remain in the result.
    bool stop() {
        truncated_ = true;
        return false;
    }

    std::uint8_t pitch_at(std::size_t p) const {
        const StringState& state = voicing_.strings[p];
        const unsigned fret = state.kind == StringKind::Fretted ? state.fret : 0;
        // Cannot exceed 127: request_fault() bounded open pitch plus highest fret, and pinned
        // frets lie inside the window.
        return static_cast<std::uint8_t>(request_.open_string_pitches[p] + fret);
    }

    void evaluate_leaf() {
        std::array<std::optional<std::uint8_t>, six_strings> pitches{};
        PitchMask sounding_mask = 0;
        std::optional<std::uint8_t> bass;
        std::optional<std::uint8_t> top;
        for (std::size_t p = 0; p < six_strings; ++p) {
            if (!sounds(voicing_.strings[p])) continue;
            const std::uint8_t pitch = pitch_at(p);
            pitches[p] = pitch;
            sounding_mask |= pitch_bit(pitch);
            // Bass and top are the lowest and highest pitch, not the outermost strings, so a
            // tuning whose strings cross in pitch is handled too.
            bass = bass ? std::min(*bass, pitch) : pitch;
            top = top ? std::max(*top, pitch) : pitch;
        }
        if ((sounding_mask & required_) != required_) return;
        const auto& r = request_;
        if (is_set(r.required_bass_pitch_class) && (!bass || *bass % 12 != r.required_bass_pitch_class)) {
            return;
        }
        if (is_set(r.required_top_pitch_class) && (!top || *top % 12 != r.required_top_pitch_class)) {
            return;
        }
        if (r.top_pitch && top != r.top_pitch) return;
        for (std::size_t p = 0; p < six_strings; ++p) {
            // Reading bass and top is valid here because a string with a pitch has set both.
            if (pitches[p] && !justified(p, *pitches[p], *bass, *top)) return;
        }
        std::optional<FrettingHandFacts> facts = analyze_voicing_fingering(voicing_, r.allow_barre);
        // No fingering means the shape needs more than four fingers, so it is dropped.
        if (!facts) return;
        keep(pitches, std::move(*facts), bass);
    }

    // Decides whether a sounding note may stay. A note outside the allowed classes needs a role:
    // the demanded top, the demanded bass, or a pin. With classes 0, 4 and 7 allowed and bass
    // class 2 required, pitch 50 passes as the lowest note, but 62 above it on a free string
    // rejects the voicing.
    bool justified(std::size_t p, std::uint8_t pitch, std::uint8_t bass, std::uint8_t top) const {
        const auto& r = request_;
        if (in_mask(allowed_, pitch)) return true;
        if (pitch == top && ((is_set(r.required_top_pitch_class) && pitch % 12 == r.required_top_pitch_class) ||
                             (r.top_pitch && pitch == *r.top_pitch))) {
            return true;
        }
        if (pitch == bass && is_set(r.required_bass_pitch_class) && pitch % 12 == r.required_bass_pitch_class) {
            return true;
        }
        return r.pins[p].kind != PinKind::Free && pin_state(r.pins[p]) == voicing_.strings[p];
    }

    // Costs an accepted voicing and offers it to the heap. Frets 3, 2 and 1 with three fingers, no
    // barre and zero open-string weights cost 2.4 + 2.8 + 0.25 = 5.45.
    void keep(const std::array<std::optional<std::uint8_t>, six_strings>& pitches, FrettingHandFacts facts,
              std::optional<std::uint8_t> bass) {
        const auto& r = request_;
        const FretExtent extent = fret_extent(voicing_, six_strings);
        unsigned open_weight = 0;
        for (std::size_t p = 0; p < six_strings; ++p) {
            if (voicing_.strings[p].kind == StringKind::Open) open_weight += r.open_string_weights[p];
        }
        float cost = 0.8f * static_cast<float>(facts.fingers_used);
        if (extent.any) {
            cost += 1.4f * static_cast<float>(extent.span());
            cost += 0.25f * static_cast<float>(extent.lowest);
        }
        if (facts.barre) cost += 1.5f;
        // Weighted open strings lower the cost, which can therefore go below zero; the ordering
        // key handles negative values.
        cost -= 0.4f * static_cast<float>(open_weight);
        // A preferred bass is a penalty, not a filter, and it is ignored when a bass is required.
        if (!is_set(r.required_bass_pitch_class) && is_set(r.preferred_bass_pitch_class) &&
            (!bass || *bass % 12 != r.preferred_bass_pitch_class)) {
            cost += 2.0f;
        }
        const std::uint8_t difficulty = difficulty_of(cost, facts.barre.has_value(), extent);
        kept_.push_back({voicing_, pitches, std::move(facts), cost, difficulty});
        // Ordering by cheaper() puts the most expensive candidate at the front. Once the budget is
        // exceeded by one, popping removes exactly that candidate, so the cheapest seen so far
        // survive.
        std::ranges::push_heap(kept_, cheaper);
        if (kept_.size() > r.candidate_budget) {
            std::ranges::pop_heap(kept_, cheaper);
            kept_.pop_back();
        }
    }

    // Grades from 0 to 2. The 5.45 example gets 0; the same frets with a barre cost 6.95 and get
    // 1. A span above 4 gives 2 at any cost.
    static std::uint8_t difficulty_of(float cost, bool barre, const FretExtent& extent) {
        const std::uint8_t highest = extent.any ? extent.highest : 0;
        if (cost <= 5.5f && !barre && highest <= 3 && extent.span() <= 3) return 0;
        if (cost <= 11.5f && extent.span() <= 4) return 1;
        return 2;
    }

    const VoicingSearchRequest& request_;
    std::array<std::vector<StringState>, six_strings> candidates_;
    PitchMask allowed_ = 0;
    PitchMask required_ = 0;
    // The current path of the recursion, overwritten in place and not restored on return.
    SixStringVoicing voicing_;
    std::vector<VoicingCandidate> kept_;
    std::uint64_t nodes_ = 0;
    std::uint64_t leaves_ = 0;
    bool truncated_ = false;
};

}  // namespace

std::string_view to_string(VoicingSearchError error) {
    switch (error) {
        case VoicingSearchError::InvalidBounds:
            return "Invalid physical voicing search bounds";
        case VoicingSearchError::PinOutsideWindow:
            return "A pinned fret lies outside the hand window";
        case VoicingSearchError::RequiredOutsideMaterial:
            return "Required notes are outside the allowed material";
    }
    // Reached only by a value outside the enumerators, which gets the general bounds text.
    return "Invalid physical voicing search bounds";
}

// Frets are shifted by one so that fret 1 (key 2) stays apart from open (key 1): x32010 becomes 0,
// 4, 3, 1, 2, 1. Compared from position 0, muted sorts before open and open before fretted.
std::array<std::uint8_t, six_strings> voicing_key(const SixStringVoicing& voicing) {
    std::array<std::uint8_t, six_strings> key{};
    for (std::size_t p = 0; p < six_strings; ++p) {
        const StringState& state = voicing.strings[p];
        key[p] = state.kind == StringKind::Muted  ? 0
                 : state.kind == StringKind::Open ? 1
                                                  : static_cast<std::uint8_t>(state.fret + 1);
    }
    return key;
}

std::expected<VoicingSearchResult, VoicingSearchError> search_voicing_material(const VoicingSearchRequest& request) {
    if (const auto fault = request_fault(request)) return std::unexpected(*fault);
    return Enumeration(request).run();
}

}  // namespace tarvel::fret
