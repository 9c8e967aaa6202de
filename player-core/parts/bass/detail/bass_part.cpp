/*
 * Turns the plan's bass line into score notes and, when a song is given, asks the fretboard solver
 * where the hand plays them. score_bass_events gets the positions for the whole line first, then
 * walks the line once, moving the take cursor before each sample choice. The solver can edit the
 * line it is handed, so it works on a copy, and its answer counts only if that copy, with the
 * released time given back, equals the plan's line. A mismatch drops all the positions but none of
 * the notes.
 */
#include "player-core/parts/bass/detail/bass_part.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "arranger-core/generate/catalog_reachability/bass_release_solver.hpp"
#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/musical_time.hpp"
#include "player-core/parts/drum_takes/detail/take_cursor.hpp"

namespace tarvel::player {
namespace {

using arranger::BassArticulation;
using arranger::BassEvent;
using arranger::BassTechnique;

// Keeps the bass's draws apart from draws made with another tag at the same seed and tick. The
// band is added to it, so each pitch band draws on its own.
constexpr std::uint32_t bass_tag = arranger::draw_tag("BASS");
constexpr std::uint8_t ghost_velocity_cap = 46;
constexpr double ghost_ms = 35.0;
constexpr double mute_ms = 180.0;
// On the second solve attempt these two take the places of the 0 and 100 that the plain solve
// passes.
constexpr std::uint16_t phrase_release_ms = 32;
constexpr std::uint8_t phrase_retained_gate = 50;

// The technique byte of the plan's timbre; 4 (no timbre) plays as fingered, and with the release
// a synth bass is fingered too, so the release solve can place it.
BassTechnique scoring_technique(const arranger::AccompanimentPlan& plan, bool release) {
    std::uint8_t technique = plan.timbre ? static_cast<std::uint8_t>(plan.timbre->bassTechnique) : 4;
    if (technique == 4 || (release && technique == 3)) technique = 1;
    return static_cast<BassTechnique>(technique);
}

// True when a section that starts after first_start holds the tick. With a section from 7680 to
// 15360, notes at 6720 and 7680 cross into it, while notes at 7680 and 8640 do not, since both are
// already inside.
bool starts_later_section(const sequencer::Song& song, std::uint64_t first_start, std::uint64_t tick) {
    return std::any_of(song.sections.begin(), song.sections.end(), [&](const sequencer::Section& section) {
        return section.start_tick > first_start && tick >= section.start_tick && tick < section.end_tick;
    });
}

// A leap above the hand's limit is allowed only across a section boundary; the limit grows to it.
std::optional<std::uint8_t> widened_leap(const sequencer::Song& song, std::span<const BassEvent> events,
                                         std::uint8_t limit) {
    unsigned widest = limit;
    for (std::size_t i = 1; i < events.size(); ++i) {
        // Without a pitch on both sides there is no leap to measure, and the caller then gives up
        // the whole solve.
        if (!arranger::is_pitched(events[i - 1]) || !arranger::is_pitched(events[i])) return std::nullopt;
        const unsigned distance = static_cast<unsigned>(std::abs(int{events[i].pitch} - int{events[i - 1].pitch}));
        if (distance <= limit) continue;
        if (!starts_later_section(song, events[i - 1].start_tick, events[i].start_tick)) return std::nullopt;
        widest = std::max(widest, distance);
    }
    return static_cast<std::uint8_t>(std::min(widest, 255u));
}

bool same_line(const std::vector<BassEvent>& solved, const std::vector<BassEvent>& written) {
    return solved == written;
}

// Gives back the time the release took from each listed note and marks where the hand let go.
std::optional<std::vector<std::optional<std::uint64_t>>> restore_released(std::vector<BassEvent>& copy,
                                                                          const arranger::FretboardSolution& solution) {
    // Runs parallel to the copy; an entry stays unset when the solver did not shorten that note.
    std::vector<std::optional<std::uint64_t>> released(copy.size());
    for (const arranger::ShortenedNote& entry : solution.shortened) {
        if (entry.event >= copy.size()) return std::nullopt;
        BassEvent& event = copy[entry.event];
        // The early end must be read before the duration is restored. A note at 1200 that kept 205
        // ticks after losing 35 is let go at 1405, and then gets its 240 ticks back.
        released[entry.event] = base::saturating_add(event.start_tick, event.duration_ticks);
        std::uint64_t restored = 0;
        if (__builtin_add_overflow(event.duration_ticks, entry.removed_ticks, &restored)) return std::nullopt;
        event.duration_ticks = restored;
    }
    return released;
}

// Reorders the fingerings by event index so the caller can look them up with its own loop index.
// Each one is checked against the written note, and a single disagreement rejects the whole line.
std::optional<std::vector<BassPosition>> positions_of(const arranger::FretboardSolution& solution,
                                                      const std::vector<BassEvent>& written,
                                                      const std::vector<std::optional<std::uint64_t>>& released) {
    std::vector<BassPosition> positions(written.size());
    std::vector<bool> placed(written.size(), false);
    for (const arranger::BassFingering& fingering : solution.positions) {
        if (fingering.event != fingering.kept || fingering.event >= written.size()) return std::nullopt;
        const BassEvent& event = written[fingering.event];
        if (fingering.start_tick != event.start_tick || !arranger::is_pitched(event) || fingering.midi != event.pitch) {
            return std::nullopt;
        }
        positions[fingering.event] = {released[fingering.event], fingering.string, fingering.fret};
        placed[fingering.event] = true;
    }
    // Every pitched note must be placed; unpitched ones are skipped by the scorer anyway.
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!placed[i] && arranger::is_pitched(written[i])) return std::nullopt;
    }
    return positions;
}

}  // namespace

std::optional<std::vector<BassPosition>> solve_bass_positions(const sequencer::Song& song,
                                                              const arranger::AccompanimentPlan& plan, bool release) {
    const BassTechnique technique = scoring_technique(plan, release);
    const auto limits = arranger::select_bass_hand_limits(technique, plan.bass, arranger::fixed_bass_hand_profile());
    // Covers both a failed lookup and one that succeeded without finding limits.
    if (!limits || !limits->has_value()) return std::nullopt;
    arranger::FretboardPolicy policy = arranger::bass_hand_policy(**limits, false);
    if (release) {
        const auto leap = widened_leap(song, plan.bass, policy.max_leap);
        if (!leap) return std::nullopt;
        policy.max_leap = *leap;
    }

    // The solver takes the line by reference and can change it, so the plan itself is never handed
    // over.
    std::vector<BassEvent> copy = plan.bass;
    auto solution = arranger::solve_bass_fretboard_with_release(policy, song, copy, song.tempo, 0, 100);
    // A solve that succeeds but alters the line counts as a failure here, because the positions
    // would belong to other notes. Only with release on is there a second attempt.
    if (!solution || !same_line(copy, plan.bass)) {
        if (!release) return std::nullopt;
        // The first attempt may have left edits behind, so the second one starts again from the
        // written line.
        copy = plan.bass;
        solution = arranger::solve_bass_fretboard_with_release(policy, song, copy, song.tempo, phrase_release_ms,
                                                               phrase_retained_gate);
        if (!solution) return std::nullopt;
    }
    const auto released = restore_released(copy, *solution);
    // Once the removed time is back, nothing may differ from the plan. This catches every change
    // by the solver other than a shortening it reported.
    if (!released || !same_line(copy, plan.bass)) return std::nullopt;
    return positions_of(*solution, plan.bass, *released);
}

std::uint8_t pick_other_choice(std::array<std::uint8_t, 10>& choices, std::uint64_t seed, std::uint64_t tick,
                               std::uint8_t band, std::uint8_t count) {
    if (band > 9 || count < 2 || count > 4) return 0;
    std::array<std::uint8_t, 4> candidates{};
    std::size_t n = 0;
    for (std::uint8_t value = 0; value < count; ++value) {
        // A stored 0xFF equals no value, so the first choice in a band has all count candidates,
        // and later ones have count minus 1. As count is at least 2, the list is never empty.
        if (value != choices[band]) candidates[n++] = value;
    }
    const double u = arranger::unit_hash(seed, tick, bass_tag + band);
    // Scales the draw to an index, with min as the upper bound. With count 3 and a last choice of
    // 1 the candidates are 0 and 2; a draw of 0.7 gives 1.4, so index 1 and choice 2.
    const std::uint8_t chosen = candidates[std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * u))];
    choices[band] = chosen;
    return chosen;
}

void score_bass_events(const sequencer::Song* song, const arranger::AccompanimentPlan& plan, bool release,
                       std::vector<NoteEvent>& events) {
    const std::optional<std::vector<BassPosition>> positions =
        song != nullptr ? solve_bass_positions(*song, plan, release) : std::nullopt;
    const double ticks_per_ms =
        base::ticks_per_ms(static_cast<double>(plan.tempo), static_cast<double>(plan.ticks_per_quarter));
    const auto physical_length = [&](double ms) {
        // At least one tick, so that a very slow tick rate cannot round a note down to nothing.
        return std::max<std::uint64_t>(1, base::round_saturating<std::uint64_t>(ms * ticks_per_ms));
    };
    const std::uint64_t ghost_length = physical_length(ghost_ms);
    const std::uint64_t mute_length = physical_length(mute_ms);

    TakeCursor cursor = new_take_cursor(plan, PartRole::Bass);
    for (std::size_t i = 0; i < plan.bass.size(); ++i) {
        const BassEvent& written = plan.bass[i];
        // Skipped notes reach neither the cursor nor the sample choice, so they do not disturb the
        // round robin of the notes that sound.
        if (!arranger::is_pitched(written) || written.velocity == 0) continue;
        std::uint64_t length = written.duration_ticks;
        std::uint8_t velocity = written.velocity;
        if (written.articulation == BassArticulation::PalmMute) length = std::min(length, mute_length);
        if (written.articulation == BassArticulation::Ghost) {
            length = std::min(length, ghost_length);
            velocity = std::min(velocity, ghost_velocity_cap);
        }
        // Must come before the choice below: entering a new section clears the stored choices and
        // can replace seed_a.
        seek(cursor, written.start_tick);
        // Three semitones to a band, counted from pitch 28: pitch 40 is in band 4 and pitch 57 in
        // band 9. From 58 up the band exceeds 9, and the choice is always 0.
        const auto band = static_cast<std::uint8_t>(written.pitch < 28 ? 0 : (written.pitch - 28) / 3);

        NoteEvent event;
        event.start = written.start_tick;
        event.end = base::saturating_add(written.start_tick, length);
        event.note = written.pitch;
        event.velocity = velocity;
        event.variant = pick_other_choice(cursor.state.bass, cursor.seed_a, written.start_tick, band, 3);
        if (positions) {
            // Positions has an entry for skipped events too, so the plan index i fits, while an
            // index into events would not.
            const BassPosition& position = (*positions)[i];
            event.released_end = position.released;
            event.fret = position.fret;
            // Strings count from 1 and voices from 0; the test keeps a string of 0 from wrapping
            // round to 255.
            event.voice = static_cast<std::uint8_t>(position.string > 0 ? position.string - 1 : 0);
        }
        events.push_back(event);
    }
}

}  // namespace tarvel::player
