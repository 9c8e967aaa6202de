/*
 * Turns voiced chords into performed notes, pedal spans and silences. phrase_keyboard_part derives
 * a SectionFrame once, then takes the chords in order: OnsetPlanner lays a rhythmic grid over each
 * chord and asks the rule of the chosen technique what to strike at each position, and sound_onset
 * turns every planned onset into timed notes. Variation comes from keyboard_draw, a pure function
 * of position, seed and chord index, so equal input gives an equal performance. One planner must
 * serve the whole part, because its count of examined candidates runs across chords.
 */
#include "arranger-core/keys/phrasing/keyboard_phrasing.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "base-core/checked_math.hpp"
#include "base-core/musical_time.hpp"
#include "base-core/seeded_draw.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {
namespace {

enum class OnsetType : std::uint8_t { WholeGrip = 0, TopPair = 1, SingleKey = 2 };

// A planned strike before it has keys or velocities. The tick is the grid position; the humanizing
// delay is added later, in sound_onset.
struct Onset {
    OnsetType type = OnsetType::WholeGrip;
    std::uint8_t pattern = 0;  // SingleKey: which key of the grip
    std::uint64_t tick = 0;
    bool accented = false;
};

// What one section's phrasing derives once from its song and settings.
struct SectionFrame {
    double ticks_per_ms = 0.0;
    std::uint64_t min_onset_gap = 0;
    std::uint64_t roll_step = 0;
    std::int64_t fill_percent = 0;
    bool role_flag = false;
    std::int64_t base_velocity = 0;
    std::int64_t damper_start_offset = 0;
    std::int64_t damper_end_offset = 0;
    std::uint64_t stab_length = 1;
    std::uint64_t resolution = 0;
};

SectionFrame frame_of(const sequencer::Song& section, const KeyboardCompingSettings& settings) {
    SectionFrame frame;
    const auto r = static_cast<std::int64_t>(section.ticks_per_quarter);
    frame.resolution = section.ticks_per_quarter;
    frame.ticks_per_ms =
        base::ticks_per_ms(static_cast<double>(section.tempo), static_cast<double>(section.ticks_per_quarter));
    // Both are durations in milliseconds turned into ticks. At 2 ticks per ms the least gap
    // between onsets is 100 ticks and a roll step is 42.
    frame.min_onset_gap = base::saturating_cast<std::uint64_t>(std::ceil(50.0 * frame.ticks_per_ms));
    frame.roll_step = base::round_saturating<std::uint64_t>(21.0 * frame.ticks_per_ms);
    frame.fill_percent = static_cast<std::int64_t>(100.0f * settings.fill_level);
    // Only the first section entry counts. With none, 0xFF matches no listed value, so the base
    // below is 35.
    const std::uint8_t kind = section.sections.empty() ? 0xFF : section.sections.front().velocity_level;
    frame.role_flag = kind == 3 || kind == 4 || kind == 5;
    const std::int64_t base = frame.role_flag ? 41 : (kind == 1 || kind == 7 || kind == 9) ? 28 : 35;
    // An intensity of 0.5 adds 26, so a base of 35 becomes 61.
    frame.base_velocity =
        std::clamp<std::int64_t>(base + std::lround(settings.intensity * 52.0f), INT16_MIN, INT16_MAX);
    const float bias = settings.register_bias;
    // The bias moves both pedal edges, by at most r/32 and r/24. With r = 960, 2 ticks per ms and
    // bias 0.5, a is 18: the pedal goes down 60 + 18 = 78 ticks after the chord starts and comes
    // up 80 + 18 = 98 before it ends. Bias -0.5 gives 42 and 62, a longer pedal. r is signed so
    // that -r / 12 comes out negative.
    const auto a = base::round_saturating<std::int64_t>(frame.ticks_per_ms * std::fabs(bias) * 18.0);
    const bool brighter = bias >= 0.0f;
    frame.damper_start_offset = r / 16 + (brighter ? 1 : -1) * std::min(r / 32, a);
    frame.damper_end_offset = -r / 12 + (brighter ? -1 : 1) * std::min(r / 24, a);
    // Two fifths of a quarter, 384 ticks at a resolution of 960, and at least 1 so that a tiny
    // resolution still leaves a sounding note.
    frame.stab_length = std::max<std::uint64_t>(2 * frame.resolution / 5, 1);
    return frame;
}

// What the onset rules see of one candidate.
struct Candidate {
    std::size_t index = 0;  // in its span
    std::size_t count = 0;  // candidates of the span
    bool beat = false;
    // Set by the planner on the last candidate of a span when the draw allows an extra strike
    // there.
    bool push = false;
};

// What the span draw fixes for all candidates of one span.
struct SpanDraw {
    bool coin = false;
    bool third = false;
    std::uint64_t roll = 0;
    std::array<std::uint8_t, 8> patterns{};
};

// One number settles the whole span, so its onsets follow a single plan. An even n gives the key
// pattern 0 2 1 2 0 1 2 1, an odd n 0 1 2 1 0 2 1 2. Mode 0 forces third to true.
SpanDraw span_draw(std::uint32_t n, std::uint8_t mode) {
    const auto p = static_cast<std::uint8_t>(2 - n % 2);
    const auto q = static_cast<std::uint8_t>(1 + n % 2);
    return SpanDraw{n % 2 == 0, n % 3 != 0 || mode == 0, n % 100, {0, p, q, p, 0, q, p, q}};
}

using Decision = std::optional<std::pair<OnsetType, std::uint8_t>>;
constexpr Decision whole() { return std::pair{OnsetType::WholeGrip, std::uint8_t{0}}; }
constexpr Decision pair_of_top() { return std::pair{OnsetType::TopPair, std::uint8_t{0}}; }
constexpr Decision single(std::uint8_t pattern) { return std::pair{OnsetType::SingleKey, pattern}; }

// The span opens with the full grip, and in mode 0 that is all. In modes 1 and 2 with eight
// candidates and no role, the coin chooses between a full grip at index 4 and a top pair just
// before it at index 3. With the role set, index 4 always gets the full grip. Mode 2 adds top
// pairs at indices 2 and 6.
Decision chords_on_the_beat(const Candidate& c, std::uint8_t mode, bool role, const SpanDraw& draw) {
    const bool d0 = role || mode == 0;
    const std::size_t mid = c.count / 2;
    if (c.index == 0) return whole();
    bool r = false;
    if (c.count >= 3 && mode != 0 && c.index == mid) {
        if (draw.coin || d0) return whole();
    } else {
        if (mode == 0) return std::nullopt;
        r = draw.coin;
    }
    if (!d0 && !r && c.index + 1 == mid) return pair_of_top();
    if (mode == 1 && c.push) return pair_of_top();
    if (mode == 2 && (c.index % 4 == 2 || c.push)) return pair_of_top();
    return std::nullopt;
}

// Mostly single keys taken from the drawn pattern. Mode 0 keeps just the beats after the first
// candidate. In mode 2 the middle test comes before the every-fourth test: with eight candidates,
// index 3 is a top pair and 4 a full grip, but with six, index 3 is the middle and gets the full
// grip.
Decision broken_patterns(const Candidate& c, std::uint8_t mode, bool role, const SpanDraw& draw) {
    if (role && c.index == 0) return whole();
    if (c.index > 0 && mode == 0 && !c.beat) return std::nullopt;
    const std::uint8_t pattern = draw.patterns[c.index % 8];
    if (mode == 2) {
        if (c.index == c.count / 2) return whole();
        if (c.index % 4 == 3) return pair_of_top();
    }
    return single(pattern);
}

Decision offbeat_stabs(const Candidate& c, std::uint8_t mode, bool role, const SpanDraw& draw) {
    const auto shared = [&]() -> Decision {
        if (c.index % 4 == 3 || c.push) return pair_of_top();
        if (mode == 2 && (c.index == c.count / 2 || c.index % 4 == 1)) return pair_of_top();
        return std::nullopt;
    };
    // This branch can leave the start of the span silent: with four or more candidates, index 0
    // matches nothing in shared and the first strike is the top pair at index 1. Shorter spans
    // still open with the full grip, as they may have no later strike.
    if (!role && !draw.third) {
        if (c.index == 0 && c.count < 4) return whole();
        if (c.index == 1 && c.count >= 4) return pair_of_top();
        return shared();
    }
    if (c.index == 0) return whole();
    if (mode == 0) return c.push ? pair_of_top() : std::nullopt;
    return shared();
}

// One held grip per span, renewed in the middle by a top pair only when there are at least four
// candidates and the role or mode 2 asks for it.
Decision sustained_pads(const Candidate& c, std::uint8_t mode, bool role, const SpanDraw&) {
    if (c.index == 0) return whole();
    if (c.index == c.count / 2 && c.count >= 4 && (role || mode == 2)) return pair_of_top();
    return std::nullopt;
}

using OnsetRule = Decision (*)(const Candidate&, std::uint8_t, bool, const SpanDraw&);
// Indexed by technique - 1, so the order is tied to the technique numbers, and the size also
// serves as the upper bound in phrase_keyboard_part.
constexpr std::array<OnsetRule, 4> onset_rules{chords_on_the_beat, broken_patterns, offbeat_stabs, sustained_pads};

// True for 3/8 too; the planner adds its own test for a numerator of at least 6.
bool is_compound(const sequencer::ClockSpan& span) {
    return span.meter.denominator == 8 && span.meter.numerator % 3 == 0;
}

bool on_beat(const sequencer::ClockSpan& span, std::uint64_t offset, std::uint64_t beat_step) {
    if (span.beat_groups.empty()) return beat_step != 0 && offset % beat_step == 0;
    std::uint64_t group_start = 0;
    // Group sizes are counted in beats of the meter. Groups 2, 2, 3 with beat_ticks 480 start at
    // 0, 960 and 1920, and only those exact offsets count as beats.
    for (std::uint8_t group : span.beat_groups) {
        if (offset == group_start) return true;
        group_start += group * span.beat_ticks;
    }
    return false;
}

// The candidate ticks of one span: its start, then the grid positions inside it.
std::vector<std::uint64_t> span_candidates(const sequencer::ClockSpan& span, bool simple, std::uint64_t k,
                                           std::uint64_t step, const rhythm::GrooveFeel& feel) {
    std::vector<std::uint64_t> ticks{span.start_tick};
    const std::uint64_t bar_start = span.start_tick - span.offset_in_bar;
    const std::uint64_t bar_end_offset = span.offset_in_bar + (span.end_tick - span.start_tick);
    // Grid positions are multiples of step from the bar line, not from the chord, so a chord
    // entering mid-bar joins the same grid. From offset 600 with step 480 the next position is
    // 960.
    for (std::uint64_t offset = (span.offset_in_bar / step + 1) * step; offset < bar_end_offset; offset += step) {
        std::uint64_t placed = offset;
        if (simple) placed = rhythm::swing_offset_in_unit(feel, offset, std::max<std::uint64_t>(k, 1)).value_or(offset);
        const std::uint64_t tick = base::saturating_add(bar_start, placed);
        // Swing may push a position onto or past an edge of the span; such ticks are dropped. The
        // start itself is already in the list.
        if (tick > span.start_tick && tick < span.end_tick) ticks.push_back(tick);
    }
    return ticks;
}

// Places every onset of one chord; returns false when the candidate budget runs out.
class OnsetPlanner {
public:
    // Frame and settings are kept by reference and must outlive the planner.
    OnsetPlanner(const SectionFrame& frame, const KeyboardCompingSettings& settings)
        : frame_(frame),
          settings_(settings),
          feel_{static_cast<rhythm::GrooveKind>(settings.groove_kind), settings.groove_ratio} {}

    std::expected<std::vector<Onset>, std::string> plan(const sequencer::Clock& clock, const KeyboardChord& chord,
                                                        std::size_t chord_index, bool last_chord) {
        std::vector<Onset> onsets;
        auto spans = sequencer::clock_spans(clock, chord.start_tick, chord.end_tick);
        while (const auto span = spans.next_clock_span()) {
            // Ungrouped 6/8, 9/8 and the like step by whole units of k with a beat every three;
            // other meters step by half of k. With beat_ticks 960 and factor 1, a 4/4 bar has a
            // step of 480 and eight candidates; factor 2 gives sixteen and factor 0.5 four.
            const bool simple = !(span->beat_groups.empty() && span->meter.numerator >= 6 && is_compound(*span));
            const std::uint64_t k = base::saturating_cast<std::uint64_t>(static_cast<double>(span->beat_ticks) /
                                                                         static_cast<double>(settings_.rate_factor));
            const std::uint64_t step = std::max<std::uint64_t>(simple ? k / 2 : k, 1);
            const std::vector<std::uint64_t> ticks = span_candidates(*span, simple, k, step, feel_);
            // Keyed by bar and chord, so a chord held over several bars gets a fresh draw in each.
            const SpanDraw draw =
                span_draw(keyboard_draw(span->bar_ordinal, settings_.seed, chord_index), settings_.keyboard_mode);
            const std::uint64_t bar_start = span->start_tick - span->offset_in_bar;
            const std::uint64_t beat_step = simple ? k : 3 * k;
            for (std::size_t i = 0; i < ticks.size(); ++i) {
                // Tested before counting, so exactly the budget may be examined. Candidates
                // skipped for being too close count as well.
                if (examined_ == keyboard_candidate_budget) {
                    return std::unexpected(std::string("Keyboard arrangement exceeds the event limit."));
                }
                ++examined_;
                // Compares with the last onset kept, even one from the previous span. The unsigned
                // difference relies on ticks arriving in ascending order. A skipped candidate
                // keeps its index, so the rules see the full grid.
                if (!onsets.empty() && ticks[i] - onsets.back().tick < frame_.min_onset_gap) continue;
                Candidate candidate{i, ticks.size(), on_beat(*span, ticks[i] - bar_start, beat_step), false};
                // The roll lies in 0 to 99: a fill level of 0.25 lets 0 to 24 through, and 1.0
                // lets every roll through.
                candidate.push = i + 1 == ticks.size() && ticks.size() >= 4 && !last_chord &&
                                 settings_.fill_level > 0.0f &&
                                 static_cast<std::int64_t>(draw.roll) < frame_.fill_percent;
                const Decision decision =
                    onset_rules[settings_.technique - 1](candidate, settings_.keyboard_mode, frame_.role_flag, draw);
                if (!decision) continue;
                onsets.push_back(Onset{decision->first, decision->second, ticks[i], candidate.beat || i == 0});
            }
        }
        return onsets;
    }

private:
    const SectionFrame& frame_;
    const KeyboardCompingSettings& settings_;
    rhythm::GrooveFeel feel_;
    std::uint64_t examined_ = 0;
};

struct HandShape {
    std::int64_t hand_adjustment = 0;
    std::int64_t velocity_term = 0;
    double timing_ms = 0.0;
};

// Position 1 lands in the default and changes nothing. The accent matters for position 2 alone,
// where it widens the contrast by 20.
std::int64_t hand_adjustment(std::uint8_t position, bool bass, bool top, bool accented) {
    switch (position) {
        case 0:
            return bass ? -22 : -17;
        case 2:
            return accented ? 13 : -7;
        case 3:
            return top ? 8 : -6;
        default:
            return 0;
    }
}

// The register bias shapes velocity and a small timing spread of each key of a chord onset.
std::pair<double, double> register_shape(float bias, bool top, bool lowest, bool accented) {
    // Each pair is a velocity change and a delay in milliseconds, both scaled by the size of the
    // bias in the caller. A negative bias lets the top key speak first and the lowest last; a
    // positive one starts with the lowest.
    if (bias < 0.0f) {
        if (top) return {5.0, 0.0};
        if (lowest) return {-4.0, 10.5};
        return {-8.0, 5.5};
    }
    if (lowest) return {accented ? 8.0 : 3.0, 0.0};
    if (top) return {4.0, 3.8};
    return {accented ? 2.0 : -5.0, 2.4};
}

std::uint64_t length_percent(const KeyboardCompingSettings& settings, bool accented) {
    std::uint64_t percent = 0;
    switch (settings.technique) {
        case 2:
            percent = 81;
            break;
        case 3:
            percent = 49;
            break;
        case 4:
            percent = 98;
            break;
        default:
            percent = accented ? 79 : 58;
            break;
    }
    if (settings.hand_position == 2) percent = 37;
    // The cap at 85 keeps the result at 99 or below: technique 4 goes from 98 to 85 + 14 = 99, and
    // an accented technique 1 from 79 to 93. Staying under 100 keeps a note from running into the
    // next onset.
    if (settings.hand_position == 0 && settings.technique != 3) percent = std::min<std::uint64_t>(percent, 85) + 14;
    return percent;
}

void sound_onset(const SectionFrame& frame, const KeyboardCompingSettings& settings, const KeyboardChord& chord,
                 std::size_t chord_index, const Onset& onset, std::uint64_t next, std::vector<KeyboardNote>& notes) {
    // One draw serves the whole onset, so its keys share the same delay and accent.
    const std::uint32_t z = keyboard_draw(onset.tick, settings.seed, chord_index);
    std::uint64_t delay = 0;
    if (!onset.accented && settings.timing_flag == 0) {
        const auto drift = static_cast<std::uint64_t>(static_cast<double>(z % 11) * frame.ticks_per_ms *
                                                      static_cast<double>(settings.humanize));
        // At most a sixth of the gap, so a late onset stays before the next one. With z % 11 = 7,
        // 2 ticks per ms and humanize 0.5, the drift is 7 ticks.
        delay = std::min((next - onset.tick) / 6, drift);
    }
    const std::uint64_t start = onset.tick + delay;
    const std::uint64_t gap = next - start;
    // The gap is measured from the delayed start: 480 ticks at 79 percent give 379.
    std::uint64_t length = base::saturating_mul(gap, length_percent(settings, onset.accented)) / 100;
    if (settings.technique == 3) length = std::min(length, frame.stab_length);
    length = std::max<std::uint64_t>(length, 1);
    const std::uint64_t end = start + length;

    const std::size_t size = chord.grip.size();
    std::size_t first = 0;
    std::size_t last = size;  // exclusive
    if (onset.type == OnsetType::TopPair) first = size >= 2 ? size - 2 : 0;
    if (onset.type == OnsetType::SingleKey) {
        // The remainder keeps the pattern inside small grips: pattern 2 on a two-key grip strikes
        // key 0. The grip must not be empty, which the caller ensures by skipping rests.
        first = onset.pattern % size;
        last = first + 1;
    }
    const float bias = settings.register_bias;
    const double strength = std::fabs(static_cast<double>(bias));
    const bool shaped = bias != 0.0f && onset.type != OnsetType::SingleKey;
    const bool rolled = settings.hand_position == 3 && onset.type != OnsetType::SingleKey;
    const std::size_t onset_begin = notes.size();
    for (std::size_t j = first; j < last; ++j) {
        const std::uint8_t key = chord.grip[j];
        // The left hand takes just the lowest key of the grip, and only at 60 or below; everything
        // else goes to the right.
        const bool bass = j == 0 && key <= 60;
        const bool top = j + 1 == size;
        std::int64_t velocity_term = 0;
        double timing_ms = 0.0;
        if (shaped) {
            const auto [v, x] = register_shape(bias, top, j == first, onset.accented);
            velocity_term = std::llround(v * strength);
            if (settings.timing_flag == 0 && settings.hand_position != 3) {
                // The spread varies with the draw by up to 8 * 0.036 = 0.288 either way at full
                // humanize.
                timing_ms = x * strength * (1.0 + (static_cast<double>(z % 17) - 8.0) * 0.036 * settings.humanize);
            }
        }
        std::uint64_t offset =
            std::min<std::uint64_t>(length / 6, base::round_saturating<std::uint64_t>(timing_ms * frame.ticks_per_ms));
        // A roll replaces the offset above. With a length of 600 and a roll step of 42, four keys
        // start at 0, 42, 84 and 126, while their common end stays put.
        if (rolled) offset = (j - first) * std::min(frame.roll_step, length / 6);
        const std::int64_t accent =
            onset.accented ? static_cast<std::int64_t>(z % 9) + 9 : static_cast<std::int64_t>(z % 9) - 4;
        const std::int64_t voice = top ? 3 : bass ? -10 : -3;
        // With base 61, an accent of 13, hand position 1, no bias and the top key, this is 61 + 13
        // + 3 = 77. The clamp below keeps the result within 18 to 119.
        const std::int64_t velocity = frame.base_velocity + accent +
                                      hand_adjustment(settings.hand_position, bass, top, onset.accented) +
                                      velocity_term + voice;
        notes.push_back(KeyboardNote{start + offset, end, key,
                                     static_cast<std::uint8_t>(std::clamp<std::int64_t>(velocity, 18, 119)),
                                     bass ? left_hand : right_hand});
    }
    // Offsets can make a higher key start before a lower one, so the notes of this onset are put
    // back in (start, key) order.
    std::stable_sort(notes.begin() + static_cast<std::ptrdiff_t>(onset_begin), notes.end(),
                     [](const KeyboardNote& a, const KeyboardNote& b) {
                         return std::pair{a.start_tick, a.key} < std::pair{b.start_tick, b.key};
                     });
}

std::int64_t shifted(std::uint64_t tick, std::int64_t offset) { return static_cast<std::int64_t>(tick) + offset; }

}  // namespace

// The chord index enters through a multiplied constant, so chords sharing a position and seed
// still get different keys. The sums wrap, and the low 32 bits are kept.
std::uint32_t keyboard_draw(std::uint64_t position, std::uint64_t seed, std::uint64_t chord_index) {
    const std::uint64_t key = (std::rotl(position, 25) ^ seed) + chord_index * base::golden_gamma;
    return static_cast<std::uint32_t>(base::splitmix64_finalizer(key));
}

std::expected<KeyboardPerformance, std::string> phrase_keyboard_part(const sequencer::Song& section,
                                                                     std::span<const KeyboardChord> chords,
                                                                     const KeyboardCompingSettings& settings) {
    // Only these techniques and hand positions have rules; arrangement refuses the others first.
    if (settings.technique < 1 || settings.technique > onset_rules.size() || settings.hand_position > 3) {
        return std::unexpected(std::string("Keyboard needs a resolved pattern and bounded controls."));
    }
    const auto clock = sequencer::song_clock(section);
    if (!clock) return std::unexpected(sequencer::to_string(clock.error()));
    const SectionFrame frame = frame_of(section, settings);
    OnsetPlanner planner(frame, settings);
    KeyboardPerformance performance;
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const KeyboardChord& chord = chords[c];
        // A rest becomes a silence but still uses up an index, so adding or removing one changes
        // the draws of the chords after it.
        if (chord.grip.empty()) {
            performance.hard_silences.push_back({chord.start_tick, chord.end_tick});
            continue;
        }
        // The planner walks the clock between these ticks, so a chord reaching past the section's
        // end is refused here.
        if (chord.end_tick < chord.start_tick || chord.end_tick > clock->length_ticks) {
            sequencer::ClockError range{sequencer::ClockError::Kind::InvalidRange};
            range.start = chord.start_tick;
            range.end = chord.end_tick;
            range.length_ticks = clock->length_ticks;
            return std::unexpected(sequencer::to_string(range));
        }
        auto onsets = planner.plan(*clock, chord, c, c + 1 == chords.size());
        if (!onsets) return std::unexpected(std::move(onsets.error()));
        for (std::size_t o = 0; o < onsets->size(); ++o) {
            // The last onset may sound up to the chord's end, the others up to their successor.
            const std::uint64_t next = o + 1 < onsets->size() ? (*onsets)[o + 1].tick : chord.end_tick;
            sound_onset(frame, settings, chord, c, (*onsets)[o], next, performance.notes);
            if (performance.notes.size() > max_keyboard_events) {
                return std::unexpected(std::string("Too many keyboard notes."));
            }
        }
        // A chord of at least one quarter leaves room for both pedal offsets, so the span stays in
        // order: with r = 960 and no bias, 0 to 3840 gives 60 to 3760. The short lengths of
        // technique 3 and hand position 2 go without pedal.
        if (chord.end_tick - chord.start_tick >= frame.resolution && !onsets->empty() && settings.technique != 3 &&
            settings.hand_position != 2) {
            performance.damper_spans.push_back(
                {static_cast<std::uint64_t>(shifted(chord.start_tick, frame.damper_start_offset)),
                 static_cast<std::uint64_t>(shifted(chord.end_tick, frame.damper_end_offset))});
        }
    }
    return performance;
}

}  // namespace tarvel::arranger
