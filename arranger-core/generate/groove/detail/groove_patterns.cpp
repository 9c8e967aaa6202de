/*
 * Holds the step tables of the drum programs and turns a step number into stroke codes.
 * program_grid_strokes gives every voice of a step, program_cymbal_stroke gives just the cymbal
 * line on its own subdivision, and build_program_strokes shapes program 6 by its place in the
 * phrase. The functions keep no state and know nothing of seconds, swing or the kit: the result
 * depends on the arguments alone. Cymbal velocities appear in both the grid and the cymbal table,
 * so a change to one has to be repeated in the other.
 */
#include "arranger-core/generate/groove/groove_patterns.hpp"

#include <initializer_list>

namespace tarvel::arranger {

namespace {

constexpr std::uint8_t plain = drum_articulation::plain;
constexpr std::uint8_t ghost = drum_articulation::ghost;
constexpr std::uint8_t accented = drum_articulation::accent;

// The lane of the kit's main voices; ghost strokes take lane 1.
constexpr std::uint8_t kit_lane = 7;
constexpr std::uint8_t ghost_lane = 1;
constexpr std::uint8_t ride_lane = 4;
constexpr std::uint8_t build_lane = 5;

StrokeCode plain_stroke(float velocity, DrumKind kind, std::uint8_t lane = kit_lane) {
    return make_stroke_code(velocity, kind, lane, plain, 0);
}
// Sets the accent articulation and the accent flag together, so an accented stroke carries both
// marks.
StrokeCode accent_stroke(float velocity, DrumKind kind, std::uint8_t lane = kit_lane) {
    return make_stroke_code(velocity, kind, lane, accented, 1);
}
// Takes no lane, as ghosts share one. The ghost articulation is also what makes make_groove_event
// apply the ghost level to the velocity.
StrokeCode ghost_stroke(float velocity, DrumKind kind) {
    return make_stroke_code(velocity, kind, ghost_lane, ghost, 0);
}

bool is_any_of(std::uint64_t d, std::initializer_list<std::uint64_t> steps) {
    for (const std::uint64_t step : steps) {
        if (d == step) return true;
    }
    return false;
}

// Program 6 opens its hats for the loud roles (3, 4) and in the last part of a phrase.
float build_progress(std::uint64_t phrase_position, std::uint64_t phrase_length) {
    // A phrase length of 0 counts as 1 to avoid dividing by zero. The result is not capped, so a
    // position past the phrase end gives more than 1.
    return static_cast<float>(phrase_position) / static_cast<float>(phrase_length > 0 ? phrase_length : 1);
}

StrokeCode build_hat(float x, std::uint8_t role) {
    // The limit is exclusive: in a phrase of 16, position 8 gives 0.5 and stays closed, while
    // position 9 gives 0.5625 and opens.
    const bool open = role == 3 || role == 4 || x > 0.55f;
    return plain_stroke(0.18f * x + 0.46f, open ? DrumKind::OpenHiHat : DrumKind::ClosedHiHat, build_lane);
}

}  // namespace

// Strokes come back in the order they are pushed, with the hat or ride first wherever the step has
// one. Tests compare that order, so moving a push changes the visible result. A step without
// strokes gives an empty list.
std::vector<StrokeCode> program_grid_strokes(std::uint8_t program, std::uint64_t grid, std::uint64_t phrase_length,
                                             std::uint8_t role) {
    using enum DrumKind;
    // Program 3 counts triplets, twelve to a bar of four beats; the others count sixteenths. Grid
    // 12 is therefore step 0 again for program 3 but the fourth beat for the rest.
    const std::uint64_t d = grid % (program == 3 ? 12 : 16);
    const bool even = d % 2 == 0;
    std::vector<StrokeCode> codes;
    switch (program) {
        case 0:
            codes.push_back(plain_stroke(0.48f, ClosedHiHat));
            if (is_any_of(d, {0, 8})) codes.push_back(accent_stroke(0.70f, Kick));
            if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.66f, Snare));
            break;
        case 1:
            codes.push_back(plain_stroke(0.62f, ClosedHiHat));
            if (is_any_of(d, {0, 8, 14})) codes.push_back(accent_stroke(0.84f, Kick, 0));
            if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.82f, Snare, 0));
            break;
        case 2:
            codes.push_back(plain_stroke(even ? 0.52f : 0.36f, ClosedHiHat));
            // These steps are all odd, so a ghost never meets an accented snare, and the hat
            // beside it is the softer 0.36.
            if (is_any_of(d, {3, 7, 11, 15})) codes.push_back(ghost_stroke(0.38f, Snare));
            if (is_any_of(d, {0, 6, 10})) codes.push_back(accent_stroke(0.78f, Kick));
            if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.76f, Snare));
            break;
        case 3:
            // The branches exclude each other, so each step takes one at most. Beats start at 0,
            // 3, 6 and 9. The middle triplets 1, 4, 7 and 10 have no ride: 4 and 10 hold a ghost
            // snare, 7 a kick and 1 nothing.
            if (d == 0) {
                codes.push_back(plain_stroke(0.70f, Ride, ride_lane));
                codes.push_back(plain_stroke(0.42f, Kick));
            } else if (is_any_of(d, {2, 5, 8, 11})) {
                codes.push_back(plain_stroke(0.50f, Ride, ride_lane));
            } else if (is_any_of(d, {3, 9})) {
                codes.push_back(plain_stroke(0.50f, Ride, ride_lane));
                codes.push_back(plain_stroke(0.48f, PedalHiHat, ride_lane));
            } else if (is_any_of(d, {4, 10})) {
                codes.push_back(ghost_stroke(0.34f, Snare));
            } else if (d == 6) {
                codes.push_back(plain_stroke(0.70f, Ride, ride_lane));
            } else if (d == 7) {
                codes.push_back(plain_stroke(0.42f, Kick));
            }
            break;
        case 4:
            // The kick sounds on every sixteenth and is louder on even ones, while the hat is on
            // even steps only.
            codes.push_back(plain_stroke(even ? 0.82f : 0.66f, Kick, 3));
            if (even) codes.push_back(plain_stroke(0.55f, ClosedHiHat));
            if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.90f, Snare));
            break;
        case 5:
            if (even) codes.push_back(plain_stroke(0.48f, ClosedHiHat));
            if (is_any_of(d, {0, 4, 8, 12})) codes.push_back(accent_stroke(0.78f, Kick, 2));
            if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.72f, Snare));
            break;
        case 6:
            // Position 0 makes the progress 0 whatever the phrase length. Through this path the
            // toms never sound and only role 3 or 4 opens the hats; the phrase shape needs a
            // direct call to build_program_strokes.
            return build_program_strokes(d, 0, phrase_length, role);
        case 7:
            if (even) codes.push_back(plain_stroke(0.68f, ClosedHiHat));
            if (is_any_of(d, {0, 6, 10})) codes.push_back(accent_stroke(0.90f, Kick));
            if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.92f, Snare));
            break;
        case 8:
            // Odd steps match no branch and stay silent.
            if (is_any_of(d, {0, 8})) {
                codes.push_back(accent_stroke(0.74f, Kick));
                codes.push_back(ghost_stroke(0.48f, Snare));
            } else if (is_any_of(d, {4, 12})) {
                codes.push_back(accent_stroke(0.82f, Snare));
                codes.push_back(plain_stroke(0.40f, PedalHiHat));
            } else if (is_any_of(d, {2, 6, 10, 14})) {
                codes.push_back(ghost_stroke(0.48f, Snare));
            }
            break;
        // Programs from 9 up have no grid pattern and return an empty list.
        default:
            break;
    }
    return codes;
}

// Loudness grows in a straight line with progress x. At position 12 of 16, x is 0.75: hat 0.595,
// kick 0.73, snare 0.75 and toms 0.62. Every listed step is even, so odd sixteenths return
// nothing.
std::vector<StrokeCode> build_program_strokes(std::uint64_t sixteenth, std::uint64_t phrase_position,
                                              std::uint64_t phrase_length, std::uint8_t role) {
    using enum DrumKind;
    const std::uint64_t d = sixteenth % 16;
    const float x = build_progress(phrase_position, phrase_length);
    std::vector<StrokeCode> codes;
    if (d % 2 == 0) codes.push_back(build_hat(x, role));
    if (is_any_of(d, {0, 8})) codes.push_back(plain_stroke(0.2f * x + 0.58f, Kick, build_lane));
    if (is_any_of(d, {4, 12})) codes.push_back(accent_stroke(0.2f * x + 0.6f, Snare, build_lane));
    // Uses the same limit as the hats, so the toms join exactly when progress alone opens them.
    if (x > 0.55f) {
        if (is_any_of(d, {6, 10})) codes.push_back(plain_stroke(0.16f * x + 0.5f, MidTom, build_lane));
        if (d == 14) codes.push_back(plain_stroke(0.16f * x + 0.5f, LowTom, build_lane));
    }
    return codes;
}

// Returns nothing where the line rests. The subdivision index counts the steps of the cymbal line,
// whatever their length, while grid is the triplet count that program 3 needs.
std::optional<StrokeCode> program_cymbal_stroke(std::uint8_t program, std::uint64_t subdivision_index,
                                                std::uint64_t grid, std::uint64_t phrase_position,
                                                std::uint64_t phrase_length, std::uint8_t role) {
    using enum DrumKind;
    const bool even = subdivision_index % 2 == 0;
    switch (program) {
        case 0:
        // Every subdivision step sounds here, whereas the grid table gives program 5 a hat on even
        // sixteenths only.
        case 5:
            return plain_stroke(0.48f, ClosedHiHat);
        case 1:
            return plain_stroke(0.62f, ClosedHiHat);
        case 2:
            return plain_stroke(even ? 0.52f : 0.36f, ClosedHiHat);
        case 3:
            // Follows the grid table: steps 0 and 6 are loud, and a remainder of 1 after dividing
            // by 3 is the silent middle triplet.
            if (grid % 6 == 0) return plain_stroke(0.70f, Ride, ride_lane);
            if (grid % 3 == 1) return std::nullopt;
            return plain_stroke(0.50f, Ride, ride_lane);
        case 4:
            if (!even) return std::nullopt;
            return plain_stroke(0.55f, ClosedHiHat);
        case 6:
            return build_hat(build_progress(phrase_position, phrase_length), role);
        case 7:
            return plain_stroke(0.68f, ClosedHiHat);
        // Programs 8, 9 and unknown numbers have no cymbal line.
        default:
            return std::nullopt;
    }
}

}  // namespace tarvel::arranger
