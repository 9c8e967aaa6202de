/*
 * Turns a setup, a song and a list of hits into limits in ticks and one class per hit, or into the
 * first error found. The setup is judged before the hit count, and the count before the song, the
 * ceiling, the clock and finally the hits. Later steps lean on earlier ones: the clock and the
 * tick conversion read a song that has already passed its own validation.
 */
#include "arranger-core/playability/drum_kit/detail/drum_inputs.hpp"

#include <array>
#include <string>
#include <utility>

#include "arranger-core/playability/playability_limits.hpp"

namespace tarvel::arranger {

namespace {

// A setup field's value and its inclusive bounds.
struct FieldBounds {
    // Fields of different widths all widen to 64 bits, so one table and one loop can check them.
    std::uint64_t value = 0;
    std::uint64_t minimum = 0;
    std::uint64_t maximum = 0;
};

bool setup_in_bounds(const DrummerSetup& setup) {
    // clang-format off
    const std::array fields = {
        //          value,                        minimum, maximum
        FieldBounds{setup.hand_recovery_ms,       55,      1000},
        FieldBounds{setup.foot_recovery_ms,       70,      1000},
        FieldBounds{setup.pedal_switch_ms,        1,       500},
        FieldBounds{setup.hihat_lead_ms,          1,       500},
        FieldBounds{setup.hihat_hold_ms,          1,       1000},
        FieldBounds{setup.choke_hold_ms,          1,       1000},
        FieldBounds{setup.ghost_velocity_ceiling, 1,       64},
        FieldBounds{setup.work_budget,            1,       max_drum_work_budget},
    };
    // clang-format on
    for (const FieldBounds& field : fields) {
        if (field.value < field.minimum || field.value > field.maximum) return false;
    }
    return true;
}

// Travel is a distance: none to stay on a piece, some to reach any other, the same both ways.
bool travel_matrix_valid(const TravelMatrix& travel) {
    for (std::size_t from = 0; from < kit_piece_count; ++from) {
        for (std::size_t to = 0; to < kit_piece_count; ++to) {
            const std::uint16_t cost = travel[from][to];
            if (cost > max_drum_travel_ms) return false;
            // One comparison refuses both a zero between two different pieces and a nonzero cost
            // for staying on the same piece.
            if ((cost == 0) != (from == to)) return false;
            if (cost != travel[to][from]) return false;
        }
    }
    return true;
}

std::unexpected<DrumKitError> setup_error(std::string_view text) {
    return std::unexpected(DrumKitError{DrumKitError::Kind::InvalidSetup, std::string(text), 0});
}

std::unexpected<DrumKitError> timeline_error(std::string text) {
    return std::unexpected(DrumKitError{DrumKitError::Kind::InvalidTimeline, std::move(text), 0});
}

}  // namespace

std::expected<DrumInputs, DrumKitError> validate_drum_inputs(const DrummerSetup& setup, const sequencer::Song& song,
                                                             std::span<const DrumHit> hits, float tempo_ceiling) {
    if (!setup_in_bounds(setup)) return setup_error("guard, travel, gesture or work bounds");
    if (!travel_matrix_valid(setup.travel_ms)) {
        return setup_error("symmetric travel matrix with zero diagonal required");
    }
    // Comes before the song and the loop over the hits, so an oversized list is refused without
    // looking at a single hit.
    if (hits.size() > max_drum_kit_events) {
        return std::unexpected(DrumKitError{DrumKitError::Kind::EventCountExceeded, {}, 0});
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return timeline_error(sequencer::to_string(valid.error()));
    }
    if (auto ceiling = check_playability_tempo_ceiling(song, tempo_ceiling); !ceiling) {
        return timeline_error(to_string(ceiling.error()));
    }
    const auto clock = sequencer::build_clock(song.time_signature.numerator, song.time_signature.denominator,
                                              song.ticks_per_quarter, song.length_ticks, song.meter_map, 0);
    if (!clock) return timeline_error(sequencer::to_string(clock.error()));

    DrumInputs inputs;
    // Times are converted at the ceiling, not at the song tempo. At 120 BPM and 960 ticks per
    // quarter a millisecond is 1.92 ticks, so 55 ms is 105.6 ticks and becomes a limit of 106. A
    // higher ceiling packs more ticks into a millisecond and so makes the limits stricter.
    inputs.rules = drum_kit_rules(setup, tempo_ceiling, song.ticks_per_quarter);
    inputs.classes.reserve(hits.size());
    for (std::size_t index = 0; index < hits.size(); ++index) {
        auto hit_class = classify_drum_hit(hits[index], index, song, *clock, setup);
        if (!hit_class) return timeline_error(std::move(hit_class.error()));
        inputs.classes.push_back(*hit_class);
    }
    return inputs;
}

}  // namespace tarvel::arranger
