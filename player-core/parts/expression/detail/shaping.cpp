/*
 * Applies the balance and ring controls to finished notes. For each event part_shape picks a
 * velocity offset and a smallest length fraction from the part, and shape_event adds, rounds and
 * clamps them. apply_shaping does this on a copy of a whole score, first dropping the timeline
 * entries that would go stale, then letting finalize_score rebuild them from the shortened notes.
 */
#include "player-core/parts/expression/detail/shaping.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/unit_range.hpp"

namespace tarvel::player {
namespace {

struct PartShape {
    double velocity_offset = 0.0;  // t
    double min_length = 1.0;       // u: the fraction of a note that ring 0 keeps
};

bool is_hat(std::uint8_t note) { return note == 42 || note == 44 || note == 46; }
// A drum note in neither list takes the last drum branch of part_shape and leans the opposite way,
// with the cymbals.
bool is_drum_shell(std::uint8_t note) {
    return note == 36 || note == 37 || note == 38 || note == 45 || note == 47 || note == 50;
}

// A beat reaches an eighth of its length to both sides. At 480 ticks that is under 60, so a start
// at 450 counts as on the beat and one at 240 does not. The zero check keeps the modulo from
// dividing by zero.
bool on_the_beat(std::uint64_t start, std::uint16_t ticks_per_beat) {
    if (ticks_per_beat == 0) return true;
    const std::uint64_t offset = start % ticks_per_beat;
    const std::uint64_t distance = std::min<std::uint64_t>(offset, ticks_per_beat - offset);
    return distance < ticks_per_beat / 8u;
}

PartShape part_shape(const NoteEvent& event, PartRole part, std::uint16_t ticks_per_beat, double o, double ring) {
    switch (part) {
        case PartRole::Bass:
            return {on_the_beat(event.start, ticks_per_beat) ? -14.0 * o : 18.0 * o, 0.18};
        case PartRole::Drums:
            // Hats are the one case where ring also softens: ring 0 takes off 18.
            if (is_hat(event.note)) return {20.0 * o + 18.0 * (ring - 1.0), 0.16};
            if (is_drum_shell(event.note)) return {-20.0 * o, 1.0};
            return {20.0 * o, 1.0};
        case PartRole::Guitar:
            // Voices 0 to 5 map onto -1 to 1, so at balance 1 string 0 loses 23 and string 5 gains
            // 23.
            return {23.0 * o * (event.voice / 2.5 - 1.0), 0.22};
        case PartRole::Keys: {
            const double hand = event.voice == 0 ? -1.0 : event.voice == 1 ? 1.0 : 0.0;
            return {19.0 * o * hand, 0.27};
        }
    }
    // Reached for a part value outside the enum; the defaults then change neither velocity nor
    // length.
    return {};
}

}  // namespace

bool shaping_is_neutral(float balance, float ring) { return balance == 0.5f && ring == 1.0f; }

void shape_event(NoteEvent& event, PartRole part, std::uint16_t ticks_per_beat, float balance, float ring) {
    const double o = 2.0 * static_cast<double>(balance) - 1.0;
    const double r = static_cast<double>(ring);
    const PartShape shape = part_shape(event, part, ticks_per_beat, o, r);
    const double velocity = std::round(static_cast<double>(event.velocity) + shape.velocity_offset);
    event.velocity = static_cast<std::uint8_t>(std::clamp(velocity, 1.0, 127.0));

    if (event.end <= event.start) return;  // nothing to shorten; the finaliser removes it
    const std::uint64_t length = event.end - event.start;
    // Ring blends between the smallest fraction and the full length: a hat of 100 ticks at ring
    // 0.5 keeps 0.5 * 0.84 + 0.16 = 0.58, so 58 ticks. The clamp below leaves at least one tick.
    const double kept = std::round(static_cast<double>(length) * (r * (1.0 - shape.min_length) + shape.min_length));
    const double clamped = std::clamp(kept, 1.0, static_cast<double>(length));
    event.end = event.start + static_cast<std::uint64_t>(clamped);
}

std::expected<PreparedScore, std::string> apply_shaping(const PreparedScore& score, float balance, float ring) {
    if (!base::in_unit_range(balance) || !base::in_unit_range(ring))
        return std::unexpected(std::string("Invalid gesture"));
    PreparedScore shaped = score;
    if (shaping_is_neutral(balance, ring)) return shaped;

    const bool lift_pedal = ring < pedal_ring_threshold;
    // The note entries still carry the old ends. Pedal releases stay even when the presses go.
    std::erase_if(shaped.timeline, [&](const TimelineEntry& entry) {
        return entry.kind == TimelineKind::note_start || entry.kind == TimelineKind::note_end ||
               (lift_pedal && entry.kind == TimelineKind::pedal_down);
    });
    const auto part = static_cast<PartRole>(shaped.part);
    for (NoteEvent& event : shaped.events) shape_event(event, part, shaped.ticks_per_beat, balance, ring);
    if (auto finished = finalize_score(shaped); !finished) return std::unexpected(finished.error());
    return shaped;
}

}  // namespace tarvel::player
