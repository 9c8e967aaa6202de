/*
 * Turns a drum hit and a candidate limb into intervals on five tracks, the four limbs plus the
 * hi-hat's state, and tests such intervals for collisions. The tests work in ticks, so
 * drum_kit_rules has to convert the setup before anything else is called. hihat_duty_for_hit
 * refuses what the kit cannot do and fixes the hi-hat's window, limb_claims joins that duty with a
 * limb, and claims_compatible and assignment_fits compare the results. Overflowing ticks and a
 * spent budget come back as a DrumKitError, whereas a hand piece out of range is an invariant
 * failure.
 */
#include "arranger-core/playability/drum_kit/limb_claims.hpp"

#include <algorithm>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

using enum Limb;

// How each drum kind is played. The kick's second foot needs the double pedal.
struct KindGesture {
    // Read only by rows_follow_kind_values; lookups go by the row's position.
    DrumKind kind;
    KitPiece hand_piece;  // the piece a hand strikes (unused for foot-only kinds)
    LimbChoices choices;
    LimbChoices double_pedal_choices;
};

// The array's unused second entry is value-initialised, which equals LeftHand, so a count of 2
// here would offer a hand for a foot stroke.
constexpr LimbChoices right_foot{{RightFoot}, 1};
constexpr LimbChoices both_feet{{RightFoot, LeftFoot}, 2};
constexpr LimbChoices left_foot{{LeftFoot}, 1};
constexpr LimbChoices left_then_right{{LeftHand, RightHand}, 2};
constexpr LimbChoices right_then_left{{RightHand, LeftHand}, 2};

// clang-format off
constexpr std::array kind_gestures = {
    //          kind,                  hand piece,        choices,          with double pedal
    KindGesture{DrumKind::Kick,        KitPiece::HiHat,   right_foot,       both_feet},
    KindGesture{DrumKind::Snare,       KitPiece::Snare,   left_then_right,  left_then_right},
    KindGesture{DrumKind::ClosedHiHat, KitPiece::HiHat,   right_then_left,  right_then_left},
    KindGesture{DrumKind::OpenHiHat,   KitPiece::HiHat,   right_then_left,  right_then_left},
    KindGesture{DrumKind::PedalHiHat,  KitPiece::HiHat,   left_foot,        left_foot},
    KindGesture{DrumKind::Ride,        KitPiece::Ride,    right_then_left,  right_then_left},
    KindGesture{DrumKind::Crash,       KitPiece::Crash,   right_then_left,  right_then_left},
    KindGesture{DrumKind::LowTom,      KitPiece::LowTom,  right_then_left,  right_then_left},
    KindGesture{DrumKind::MidTom,      KitPiece::MidTom,  right_then_left,  right_then_left},
    KindGesture{DrumKind::HighTom,     KitPiece::HighTom, right_then_left,  right_then_left},
};
// clang-format on

// Rows are looked up by kind value.
constexpr bool rows_follow_kind_values() {
    // A new or reordered DrumKind must get its row at the matching position, or the static_assert
    // below stops the build instead of letting hits take a neighbour's limbs.
    for (std::size_t index = 0; index < kind_gestures.size(); ++index) {
        if (static_cast<std::size_t>(kind_gestures[index].kind) != index) return false;
    }
    return true;
}
static_assert(rows_follow_kind_values());

// Kinds outside the kit are played like a hand kind on the hi-hat.
constexpr KindGesture unknown_kind_gesture{DrumKind::Kick, KitPiece::HiHat, right_then_left, right_then_left};

// Both possible results have static storage, so callers may keep the reference.
const KindGesture& gesture_of(DrumKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kind_gestures.size() ? kind_gestures[index] : unknown_kind_gesture;
}

constexpr LimbClaim empty_claim{};

DrumKitError timeline_error(std::string_view text) {
    return DrumKitError{DrumKitError::Kind::InvalidTimeline, std::string(text), 0};
}

// Piece 0 and a false stroke flag are fillers here, since slots_conflict compares just state and
// interval on this track.
LimbClaim hihat_state_claim(std::uint8_t state, std::uint64_t start, std::uint64_t end) {
    return LimbClaim{0, start, end, hihat_state_track, false, state};
}

// The stroke's end: a choke holds the cymbal, a pedal chick keeps the foot down until its state
// ends, every other stroke is an instant.
std::expected<std::uint64_t, DrumKitError> stroke_end(const DrumHit& hit, const HiHatDuty& duty,
                                                      const DrumKitRules& rules) {
    if (hit.articulation == drum_articulation::choke) {
        // The minimum hold must fit the tick range, but an overlong duration merely saturates. At
        // a hold of 96 ticks, a choke at 1000 ends at 1096, or at 1300 when its duration is 300.
        const auto held = base::checked_add(hit.start, rules.choke_hold_ticks);
        if (!held) return std::unexpected(timeline_error("choke interval overflow"));
        return std::max(base::saturating_add(hit.start, hit.duration), *held);
    }
    if (const auto* chick = std::get_if<HiHatDuty::PedalChick>(&duty.value)) return chick->until;
    return hit.start;
}

// Whether two slots on the same track cannot both be taken.
bool slots_conflict(const LimbClaim& a, const LimbClaim& b, const DrumKitRules& rules) {
    if (a.track != b.track) return false;
    // Must come before the cast to Limb below, because track 4 is not a limb. Intervals are
    // half-open: an open state ending at tick 1000 does not collide with a closed one starting
    // there, and equal states may overlap freely.
    if (a.track == hihat_state_track) {
        return a.state != b.state && a.start < b.end && b.start < a.end;
    }
    // Order matters because the travel lookup is directional and the foot rules ask whether the
    // earlier claim was a stroke.
    const bool a_earlier = a.start <= b.start;
    const LimbClaim& earlier = a_earlier ? a : b;
    const LimbClaim& later = a_earlier ? b : a;

    std::uint64_t transition = 0;      // ticks of the move itself
    std::uint64_t start_to_start = 0;  // ticks of recovery plus the move
    if (is_hand(static_cast<Limb>(a.track))) {
        // limb_claims takes hand pieces from the gesture table, so this catches claims built some
        // other way before they index past the 7 by 7 matrices.
        if (earlier.piece >= kit_piece_count || later.piece >= kit_piece_count) {
            base::invariant_failure("a hand claim strikes a kit piece");
        }
        transition = rules.travel_ticks[earlier.piece][later.piece];
        start_to_start = rules.hand_gap_ticks[earlier.piece][later.piece];
    } else if (earlier.piece != later.piece) {
        transition = rules.pedal_switch_ticks;
        // Recovery is owed only after a stroke. With the default setup at 120 BPM and 960 ticks
        // per quarter, a foot that kicks at 1000 can start on the other pedal at 1202 (105 ms),
        // while one whose hold ends at 1039 can do so at 1107 (35 ms).
        start_to_start = earlier.stroke ? rules.foot_recovery_switch_ticks : rules.pedal_switch_ticks;
    } else {
        // A held pedal and a stroke on the same pedal are one continuous foot action.
        if (!earlier.stroke || !later.stroke) return false;
        start_to_start = rules.foot_recovery_ticks;
    }
    // The first test must stay first: the subtraction after it is unsigned and would wrap if the
    // later claim began before the earlier one ended. The move counts from the earlier end, the
    // full gap from the earlier start. For a choke over 1000 to 1300 and a move of 47 ticks, the
    // hand is free at 1347, even if its recovery gap has long passed.
    return later.start < earlier.end || later.start - earlier.end < transition ||
           later.start - earlier.start < start_to_start;
}

}  // namespace

DrumKitRules drum_kit_rules(const DrummerSetup& setup, float tempo_ceiling, std::uint16_t ticks_per_quarter) {
    // Rounds up so that no limit shrinks in conversion. A faster tempo packs more ticks into a
    // millisecond, so limits taken at the ceiling also cover slower passages.
    const auto ticks = [&](std::uint32_t ms) {
        return sequencer::ms_to_ticks_ceil(static_cast<double>(ms), tempo_ceiling, ticks_per_quarter);
    };
    DrumKitRules rules;
    rules.hihat_lead_ticks = ticks(setup.hihat_lead_ms);
    rules.hihat_hold_ticks = ticks(setup.hihat_hold_ms);
    rules.choke_hold_ticks = ticks(setup.choke_hold_ms);
    for (std::size_t from = 0; from < kit_piece_count; ++from) {
        for (std::size_t to = 0; to < kit_piece_count; ++to) {
            const std::uint32_t travel = setup.travel_ms[from][to];
            rules.travel_ticks[from][to] = ticks(travel);
            // Adding before converting rounds once. At 120 BPM and 960 ticks per quarter, 55 + 24
            // = 79 ms gives 152 ticks, while separate conversions would give 106 + 47 = 153.
            rules.hand_gap_ticks[from][to] = ticks(setup.hand_recovery_ms + travel);
        }
    }
    rules.pedal_switch_ticks = ticks(setup.pedal_switch_ms);
    rules.foot_recovery_ticks = ticks(setup.foot_recovery_ms);
    rules.foot_recovery_switch_ticks = ticks(std::uint32_t{setup.foot_recovery_ms} + setup.pedal_switch_ms);
    rules.double_pedal = setup.double_pedal;
    rules.hihat_without_pedal = setup.hihat_without_pedal;
    return rules;
}

LimbChoices limb_choices(DrumKind kind, const DrumKitRules& rules) {
    const KindGesture& gesture = gesture_of(kind);
    return rules.double_pedal ? gesture.double_pedal_choices : gesture.choices;
}

std::expected<HiHatDuty, DrumKitError> hihat_duty_for_hit(const DrumHit& hit, std::uint64_t index,
                                                          const DrumKitRules& rules) {
    if (hit.articulation == drum_articulation::choke && hit.kind != DrumKind::Ride && hit.kind != DrumKind::Crash) {
        return std::unexpected(DrumKitError{DrumKitError::Kind::UnsupportedChoke, {}, index});
    }
    // Kinds outside the table also leave here with no demand, although their hand piece is the
    // hi-hat.
    if (hit.kind != DrumKind::ClosedHiHat && hit.kind != DrumKind::OpenHiHat && hit.kind != DrumKind::PedalHiHat) {
        return HiHatDuty{HiHatDuty::None{}};
    }
    // The lead is cut off at tick 0, so a hit at tick 10 with a lead of 39 gets a window from 0.
    const std::uint64_t from = base::saturating_sub(hit.start, rules.hihat_lead_ticks);
    const auto held = base::checked_add(hit.start, rules.hihat_hold_ticks);
    if (!held) return std::unexpected(timeline_error("hi-hat interval overflow"));
    const std::uint64_t until = std::max(base::saturating_add(hit.start, hit.duration), *held);

    const DrumKitError hardware_missing{DrumKitError::Kind::HiHatHardwareMissing, {}, index};
    switch (hit.kind) {
        case DrumKind::ClosedHiHat:
            if (rules.hihat_without_pedal) return HiHatDuty{HiHatDuty::FixedClosed{}};
            return HiHatDuty{HiHatDuty::ClosedStrike{from, hit.start, until}};
        case DrumKind::OpenHiHat:
            if (rules.hihat_without_pedal) return std::unexpected(hardware_missing);
            return HiHatDuty{HiHatDuty::Open{from, until}};
        // Only PedalHiHat gets here, as the check above has already returned for kinds off the
        // hi-hat.
        default:
            if (rules.hihat_without_pedal) return std::unexpected(hardware_missing);
            return HiHatDuty{HiHatDuty::PedalChick{from, hit.start, until}};
    }
}

std::expected<ClaimSet, DrumKitError> limb_claims(const DrumHit& hit, const HiHatDuty& duty, Limb limb,
                                                  const DrumKitRules& rules) {
    const auto end = stroke_end(hit, duty, rules);
    if (!end) return std::unexpected(end.error());
    // Matters only when a foot plays. The limb itself is not checked against limb_choices, so
    // callers must pass one that suits the kind.
    const Pedal pedal = hit.kind == DrumKind::Kick ? Pedal::Kick : Pedal::HiHat;
    const std::uint64_t piece =
        is_hand(limb) ? static_cast<std::uint64_t>(gesture_of(hit.kind).hand_piece) : static_cast<std::uint64_t>(pedal);
    // The closed state marks the slot as occupied; left empty, claims_compatible would skip the
    // stroke. Limb tracks do not otherwise use it.
    ClaimSet claims{LimbClaim{piece, hit.start, *end, static_cast<std::uint8_t>(limb), true, claim_state::closed},
                    empty_claim, empty_claim, empty_claim};

    if (const auto* closed = std::get_if<HiHatDuty::ClosedStrike>(&duty.value)) {
        // The held pedal occupies the left foot, which keeps that foot from playing a kick within
        // the window when the double pedal is on.
        claims[1] = LimbClaim{static_cast<std::uint64_t>(Pedal::HiHat), closed->from, closed->until,
                              static_cast<std::uint8_t>(LeftFoot),      false,        claim_state::closed};
        // The pedal is claimed from the lead, but the closed state only from the strike, so an
        // earlier open sound may last right up to it.
        claims[2] = hihat_state_claim(claim_state::closed, closed->strike, closed->until);
    } else if (const auto* open = std::get_if<HiHatDuty::Open>(&duty.value)) {
        claims[1] = hihat_state_claim(claim_state::open, open->from, open->until);
    } else if (const auto* chick = std::get_if<HiHatDuty::PedalChick>(&duty.value)) {
        // No separate foot slot is needed, since stroke_end already stretches the stroke in slot 0
        // to the chick's end.
        claims[1] = hihat_state_claim(claim_state::open, chick->from, chick->strike);
        claims[2] = hihat_state_claim(claim_state::closed, chick->strike, chick->until);
    }
    return claims;
}

std::expected<bool, DrumKitError> claims_compatible(const ClaimSet& a, const ClaimSet& b, const DrumKitRules& rules,
                                                    WorkCounter& work) {
    for (const LimbClaim& slot_a : a) {
        if (slot_a.state == claim_state::empty) continue;
        for (const LimbClaim& slot_b : b) {
            if (slot_b.state == claim_state::empty) continue;
            // Work is charged before the comparison and also for pairs on different tracks, so
            // slot order decides how much a conflicting pair of sets costs.
            if (!spend_work(work)) return std::unexpected(drum_work_budget_error());
            if (slots_conflict(slot_a, slot_b, rules)) return false;
        }
    }
    return true;
}

std::expected<bool, DrumKitError> assignment_fits(const ClaimSet& candidate, std::span<const ClaimSet> placed,
                                                  const DrumKitRules& rules, WorkCounter& work) {
    for (const ClaimSet& other : placed) {
        const auto compatible = claims_compatible(candidate, other, rules, work);
        // Passes on both an error and a plain false, so callers must check for the error before
        // reading the answer. An empty placed list yields true and spends nothing.
        if (!compatible || !*compatible) return compatible;
    }
    return true;
}

DrumKitError drum_work_budget_error() { return DrumKitError{DrumKitError::Kind::WorkBudgetExceeded, {}, 0}; }

}  // namespace tarvel::arranger
