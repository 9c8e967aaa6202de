#pragma once
// What one stroke occupies when a given limb plays it: the striking limb, a foot holding the
// hi-hat pedal, the hi-hat's open or closed state, each over a tick interval. Two strokes can be
// played together exactly when their claims are compatible.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <variant>

#include "arranger-core/playability/drum_kit/drum_kit_error.hpp"
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"
#include "arranger-core/playability/required_solver/required_choice_problem.hpp"
#include "arranger-core/records/drum_hit.hpp"

namespace tarvel::arranger {

// What a hit demands of the hi-hat; ticks are absolute.
struct HiHatDuty {
    // Not a hi-hat hit.
    struct None {
        bool operator==(const None&) const = default;
    };
    // A closed hi-hat hit: the pedal is held down over from..until.
    struct ClosedStrike {
        std::uint64_t from = 0;
        std::uint64_t strike = 0;
        std::uint64_t until = 0;
        bool operator==(const ClosedStrike&) const = default;
    };
    // An open hi-hat hit.
    struct Open {
        std::uint64_t from = 0;
        std::uint64_t until = 0;
        bool operator==(const Open&) const = default;
    };
    // A pedal hi-hat hit: open before the strike, closed from it.
    struct PedalChick {
        std::uint64_t from = 0;
        std::uint64_t strike = 0;
        std::uint64_t until = 0;
        bool operator==(const PedalChick&) const = default;
    };
    // A closed hi-hat hit on a kit without a hi-hat pedal: no pedal or state demand.
    struct FixedClosed {
        bool operator==(const FixedClosed&) const = default;
    };

    using Variant = std::variant<None, ClosedStrike, Open, PedalChick, FixedClosed>;
    Variant value;

    bool operator==(const HiHatDuty&) const = default;
};

// The track of a claim: a limb (0..=3) or the hi-hat state.
inline constexpr std::uint8_t hihat_state_track = 4;

// The state of a claim: closed (or held), open, or an empty slot.
namespace claim_state {
inline constexpr std::uint8_t closed = 0;
inline constexpr std::uint8_t open = 1;
inline constexpr std::uint8_t empty = 2;
}  // namespace claim_state

// One interval a candidate occupies on one track.
struct LimbClaim {
    std::uint64_t piece = 0;  // kit piece for a hand, pedal for a foot, 0 on the hi-hat track
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t track = 0;
    bool stroke = false;  // the striking limb itself, not a hold or a state
    std::uint8_t state = claim_state::empty;

    bool operator==(const LimbClaim&) const = default;
};

// Every candidate has four slots: the stroke, up to two hi-hat demands, and an always empty one.
using ClaimSet = std::array<LimbClaim, 4>;

// The limbs that may play a hit, in order of preference (one or two).
struct LimbChoices {
    std::array<Limb, 2> limbs{};
    std::uint8_t count = 0;

    // A view of the stored limbs; not offered on a temporary, whose storage would not outlive it.
    [[nodiscard]] std::span<const Limb> list() const& { return {limbs.data(), count}; }
    std::span<const Limb> list() const&& = delete;
    bool operator==(const LimbChoices&) const = default;
};

// The setup's limits converted to ticks at the tempo ceiling, computed once per call. Each gap is
// one conversion of the summed milliseconds, as the rules state them.
struct DrumKitRules {
    std::uint64_t hihat_lead_ticks = 0;
    std::uint64_t hihat_hold_ticks = 0;
    std::uint64_t choke_hold_ticks = 0;
    std::array<std::array<std::uint64_t, kit_piece_count>, kit_piece_count> travel_ticks{};
    std::array<std::array<std::uint64_t, kit_piece_count>, kit_piece_count> hand_gap_ticks{};
    std::uint64_t pedal_switch_ticks = 0;
    std::uint64_t foot_recovery_ticks = 0;
    std::uint64_t foot_recovery_switch_ticks = 0;  // recovery + switch after a stroke
    bool double_pedal = false;
    bool hihat_without_pedal = false;
};

// Converts the setup at the tempo ceiling and resolution.
[[nodiscard]] DrumKitRules drum_kit_rules(const DrummerSetup& setup, float tempo_ceiling,
                                          std::uint16_t ticks_per_quarter);

// The limbs that may play a hit of `kind`.
[[nodiscard]] LimbChoices limb_choices(DrumKind kind, const DrumKitRules& rules);

// The hi-hat demand of the hit at `index`; fails for a choke off ride and crash, and for open or
// pedal hi-hat strokes on a kit without a hi-hat pedal.
[[nodiscard]] std::expected<HiHatDuty, DrumKitError> hihat_duty_for_hit(const DrumHit& hit, std::uint64_t index,
                                                                        const DrumKitRules& rules);

// The four claim slots of the hit played by `limb`.
[[nodiscard]] std::expected<ClaimSet, DrumKitError> limb_claims(const DrumHit& hit, const HiHatDuty& duty, Limb limb,
                                                                const DrumKitRules& rules);

// True when no slot of `a` conflicts with a slot of `b`; one work step per pair of non-empty
// slots, stopping at the first conflict. On equal starts `a`'s slot counts as the earlier one.
[[nodiscard]] std::expected<bool, DrumKitError> claims_compatible(const ClaimSet& a, const ClaimSet& b,
                                                                  const DrumKitRules& rules, WorkCounter& work);

// True when `candidate` (as A) is compatible with every placed claim set (as B, in order).
[[nodiscard]] std::expected<bool, DrumKitError> assignment_fits(const ClaimSet& candidate,
                                                                std::span<const ClaimSet> placed,
                                                                const DrumKitRules& rules, WorkCounter& work);

// The error a spent work budget gives.
[[nodiscard]] DrumKitError drum_work_budget_error();

}  // namespace tarvel::arranger
