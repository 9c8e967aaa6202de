#include "arranger-core/generate/engine/detail/bass_variation.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "base-core/musical_time.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {
namespace {

struct EventOrder {
    std::uint64_t start;
    int pitch;
    auto operator<=>(const EventOrder&) const = default;
};

EventOrder event_order(const BassEvent& event) { return {event.start_tick, is_pitched(event) ? int{event.pitch} : 0}; }

// The line while a pass adds notes, in start order. The notes before the gap sit in `front_`,
// the rest in `back_` in reverse, so a change near the pass's tick, which only moves forward,
// shifts the few notes between it and the previous change instead of the whole tail.
class GapLine {
public:
    explicit GapLine(std::vector<BassEvent>& events) : front_(events) {}
    GapLine(const GapLine&) = delete;
    GapLine& operator=(const GapLine&) = delete;
    // Hands the whole line back to the caller's vector.
    ~GapLine() { move_gap(size()); }

    [[nodiscard]] std::size_t size() const { return front_.size() + back_.size(); }
    [[nodiscard]] BassEvent& operator[](std::size_t i) {
        return i < front_.size() ? front_[i] : back_[back_.size() - 1 - (i - front_.size())];
    }

    // The first position whose event starts after `tick`, or size().
    [[nodiscard]] std::size_t first_starting_after(std::uint64_t tick) {
        return partition_point([&](const BassEvent& e) { return e.start_tick <= tick; });
    }
    // The first position whose event starts at or after `tick`, or size().
    [[nodiscard]] std::size_t first_starting_from(std::uint64_t tick) {
        return partition_point([&](const BassEvent& e) { return e.start_tick < tick; });
    }

    // Inserts where a stable sort would put an appended event: after every event of equal order.
    void insert_in_order(BassEvent event) {
        const auto key = event_order(event);
        const auto at = partition_point([&](const BassEvent& e) { return !(key < event_order(e)); });
        move_gap(at);
        front_.push_back(std::move(event));
    }

    // Moves the event at `at`, whose pitch changed, to where a stable sort would put it: past its
    // neighbours of the same start, never past one of equal order.
    void settle(std::size_t at) {
        while (at > 0 && event_order((*this)[at]) < event_order((*this)[at - 1])) {
            std::swap((*this)[at], (*this)[at - 1]);
            --at;
        }
        while (at + 1 < size() && event_order((*this)[at + 1]) < event_order((*this)[at])) {
            std::swap((*this)[at], (*this)[at + 1]);
            ++at;
        }
    }

    void erase(std::size_t at) {
        move_gap(at + 1);
        front_.pop_back();
    }

private:
    // The bisection of std::upper_bound, so that equal orders land exactly where it puts them.
    template <typename Before>
    std::size_t partition_point(Before before) {
        std::size_t first = 0;
        std::size_t length = size();
        while (length > 0) {
            const std::size_t half = length / 2;
            if (before((*this)[first + half])) {
                first += half + 1;
                length -= half + 1;
            } else {
                length = half;
            }
        }
        return first;
    }

    void move_gap(std::size_t at) {
        while (front_.size() > at) {
            back_.push_back(std::move(front_.back()));
            front_.pop_back();
        }
        while (front_.size() < at) {
            front_.push_back(std::move(back_.back()));
            back_.pop_back();
        }
    }

    std::vector<BassEvent>& front_;
    std::vector<BassEvent> back_;
};

std::uint64_t bar_ticks(const sequencer::Song& song) {
    const std::uint64_t bar = base::bar_ticks(song.time_signature, song.ticks_per_quarter);
    if (bar == 0) base::invariant_failure("assertion failed: step != 0");
    return bar;
}

// An offset into the bar moved by the style's groove; kept straight without a feel or when the
// feel cannot map it.
std::uint64_t swung_offset(const sequencer::Song& song, const EngineSettings& settings, std::uint64_t offset) {
    if (!settings.grooveFeel) return offset;
    const rhythm::Meter meter{song.time_signature.numerator, song.time_signature.denominator};
    const auto swung = rhythm::swing_tick(*settings.grooveFeel, offset, song.ticks_per_quarter, meter);
    return swung ? *swung : offset;
}

// The note a new one is modelled on: the last pitched, touchable note of the chord at or before
// `tick`.
const BassEvent* reference_event(GapLine& events, const sequencer::ChordEvent& chord, std::uint64_t tick) {
    for (std::size_t i = events.first_starting_after(tick); i > 0; --i) {
        const BassEvent& event = events[i - 1];
        if (is_pitched(event) && event.role != BassNoteRole::GhostNote && event.chord_id == chord.id) {
            return &event;
        }
    }
    return nullptr;
}

// Added notes sit a little below the note they are modelled on.
std::uint8_t scaled_velocity(std::uint8_t velocity) { return velocity_byte(static_cast<float>(velocity) * 0.84f); }

// Ends the last note that starts before `tick` at `tick`, so an inserted note does not overlap it.
void cut_before(GapLine& events, std::uint64_t tick) {
    const std::size_t at = events.first_starting_from(tick);
    if (at == 0) return;
    BassEvent& before = events[at - 1];
    before.duration_ticks = std::min(before.duration_ticks, tick - before.start_tick);
}

std::uint8_t tone_class(const harmony::Chord& chord, std::size_t tone) {
    return static_cast<std::uint8_t>((chord.root + chord.intervals[tone]) % 12);
}

// The chromatic neighbour of `target` nearest to `reference`, the lower one on a tie.
std::uint8_t chromatic_neighbour(int target, int reference) {
    const int below = target - 1;
    const int above = target + 1;
    if (below < 0) return static_cast<std::uint8_t>(above);
    if (above > 127) return static_cast<std::uint8_t>(below);
    return static_cast<std::uint8_t>(std::abs(above - reference) < std::abs(below - reference) ? above : below);
}

struct VariationChoice {
    std::uint64_t offset_halves;  // offset in half quarters
    std::size_t tone;
    BassNoteRole role;
};

constexpr std::array<VariationChoice, 2> variation_choices = {{
    {3, 2, BassNoteRole::Fifth},
    {5, 1, BassNoteRole::Third},
}};

void vary_bar(const SongCover& cover, const VariationChoice& choice, std::size_t index, std::uint64_t tick,
              GapLine& events) {
    const sequencer::Song& song = cover.song();
    const auto* chord = cover.chord(tick);
    if (chord == nullptr) return;
    const auto* reference = reference_event(events, *chord, tick);
    if (reference == nullptr) return;
    const auto parsed = harmony::parse_chord_symbol(chord->symbol);
    if (!parsed) return;
    const auto tones = parsed->intervals.size();
    if (tones <= choice.tone || tones <= index) return;
    const auto pitch = nearest_pitch_of_class(reference->pitch, tone_class(*parsed, choice.tone));
    if (!pitch) return;

    BassEvent added = *reference;
    added.pitch = *pitch;
    added.role = choice.role;

    // An off-beat note already near the tick takes the new pitch rather than being crowded.
    const std::uint64_t near = song.ticks_per_quarter / 16;
    for (std::size_t i = events.first_starting_from(base::saturating_sub(tick, near));
         i < events.size() && events[i].start_tick <= base::saturating_add(tick, near); ++i) {
        BassEvent& event = events[i];
        if (event.start_tick % song.ticks_per_quarter == 0 || event.role == BassNoteRole::GhostNote) {
            continue;
        }
        added.start_tick = event.start_tick;
        added.duration_ticks = event.duration_ticks;
        added.velocity = event.velocity;
        event = std::move(added);
        events.settle(i);
        return;
    }

    const auto next = events.first_starting_after(tick);
    const auto limit = next != events.size() ? events[next].start_tick : chord_end(*chord);
    if (!(tick + 1 < limit)) return;
    added.start_tick = tick;
    added.duration_ticks = 3 * (limit - tick) / 4;
    added.velocity = scaled_velocity(reference->velocity);
    cut_before(events, tick);
    events.insert_in_order(std::move(added));
}

struct EmbellishOffsets {
    std::uint64_t first;
    std::uint64_t second;
};

// The two offsets of a bar in eighths of a quarter.
EmbellishOffsets embellish_offsets(std::uint8_t style, std::uint64_t quarter) {
    switch (style) {
        case 2:
            return {15 * quarter / 8, 31 * quarter / 8};
        case 3:
        case 7:
            return {quarter / 2, 5 * quarter / 2};
        case 6:
            return {3 * quarter / 2, 7 * quarter / 2};
        default:
            return {7 * quarter / 4, 15 * quarter / 4};
    }
}

constexpr std::uint8_t metal_style = 4;
constexpr std::uint8_t funk_style = 2;

bool leads_into_next_bar(std::uint8_t style) { return style != 3 && style != 7; }

bool is_pitched_root(const BassEvent& event) { return event.role == BassNoteRole::Root && is_pitched(event); }

// The pitch of each chord's first pitched root in line order, kept up as roots go in; only the
// funk style asks for it.
class FirstRoots {
public:
    explicit FirstRoots(GapLine& events) {
        for (std::size_t i = 0; i < events.size(); ++i) note(events[i]);
    }

    [[nodiscard]] std::optional<std::uint8_t> pitch(const std::optional<std::string>& chord_id) const {
        const auto found = first_.find(chord_id);
        if (found == first_.end()) return std::nullopt;
        return found->second;
    }

    // A root the pass adds to a chord that has one already carries that root's pitch, so wherever
    // it lands the answer stays; only a chord's very first root sets it.
    void note(const BassEvent& event) {
        if (is_pitched_root(event)) first_.try_emplace(event.chord_id, event.pitch);
    }

private:
    std::unordered_map<std::optional<std::string>, std::uint8_t> first_;
};

struct EmbellishContext {
    const sequencer::Song& song;
    const SongCover& cover;
    std::uint8_t style;
    float intensity;
    float length_tightening;
};

void embellish_at(const EmbellishContext& context, std::uint64_t bar_end, std::uint64_t tick, bool second,
                  GapLine& events, FirstRoots& roots) {
    const auto& song = context.song;
    const auto* chord = context.cover.chord(tick);
    if (chord == nullptr) return;
    const auto* reference = reference_event(events, *chord, tick);
    if (reference == nullptr) return;

    // The first note within a tick of `tick`; in start order those follow one another.
    std::optional<std::size_t> existing;
    if (const auto near = events.first_starting_from(base::saturating_sub(tick, std::uint64_t{1}));
        near < events.size() && events[near].start_tick <= base::saturating_add(tick, std::uint64_t{1})) {
        existing = near;
    }
    if (existing && context.style != metal_style) return;

    const auto* section = context.cover.section(tick);
    auto end = std::min(bar_end, section != nullptr ? section->end_tick : song.length_ticks);
    if (const auto next = events.first_starting_after(tick); next != events.size()) {
        end = std::min(end, events[next].start_tick);
    }
    if (tick + 1 >= end) return;

    BassEvent added = *reference;
    if (context.style == funk_style) {
        if (const auto root = roots.pitch(std::optional<std::string>{chord->id})) added.pitch = *root;
        added.role = BassNoteRole::Root;
        added.articulation = BassArticulation::Finger;
    }
    added.start_tick = tick;
    const float share = 1.0f - context.length_tightening * (1.0f - context.intensity);
    added.duration_ticks = std::max<std::uint64_t>(
        1, base::round_saturating<std::uint64_t>(share * static_cast<float>(4 * (end - tick) / 5)));
    added.velocity = scaled_velocity(reference->velocity);

    if (second && leads_into_next_bar(context.style)) {
        const auto next_bar = events.first_starting_from(bar_end);
        if (next_bar != events.size() && is_pitched_root(events[next_bar])) {
            added.pitch = chromatic_neighbour(events[next_bar].pitch, reference->pitch);
            added.role = BassNoteRole::Approach;
        }
    }
    if (!second && context.style == metal_style) {
        if (const auto parsed = harmony::parse_chord_symbol(chord->symbol); parsed && parsed->intervals.size() > 2) {
            if (const auto fifth = nearest_pitch_of_class(reference->pitch, tone_class(*parsed, 2))) {
                added.pitch = *fifth;
                added.role = BassNoteRole::Fifth;
            }
        }
    }

    if (existing) {
        events.erase(*existing);
    } else {
        cut_before(events, tick);
    }
    if (context.style == funk_style) roots.note(added);
    events.insert_in_order(std::move(added));
}

}  // namespace

std::optional<std::uint8_t> nearest_pitch_of_class(int reference, std::uint8_t pitch_class) {
    std::optional<std::uint8_t> nearest;
    const int low = std::max(reference - 7, 0);
    const int high = std::min(reference + 7, 127);
    for (int pitch = low; pitch <= high; ++pitch) {
        if (pitch % 12 != int{pitch_class}) continue;
        if (!nearest || std::abs(pitch - reference) < std::abs(int{*nearest} - reference)) {
            nearest = static_cast<std::uint8_t>(pitch);
        }
    }
    return nearest;
}

void sort_bass_events(std::vector<BassEvent>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const BassEvent& a, const BassEvent& b) { return event_order(a) < event_order(b); });
}

void vary_bass_line(const sequencer::Song& song, const EngineSettings& settings, std::uint64_t seed,
                    PatternLevel pattern_level, std::vector<BassEvent>& events) {
    const auto index = (seed - generation_base_seed) % 3;
    if (index == 0 || pattern_level == PatternLevel::Sparse) return;
    const auto bar = bar_ticks(song);
    const auto& choice = variation_choices[index - 1];
    const auto offset = swung_offset(song, settings, choice.offset_halves * song.ticks_per_quarter / 2);
    const SongCover cover(song);
    GapLine line(events);
    for (std::uint64_t start = 0; start < song.length_ticks; start += bar) {
        const auto tick = start + offset;
        if (tick >= song.length_ticks) break;
        vary_bar(cover, choice, index, tick, line);
    }
}

void embellish_bass_line(const sequencer::Song& song, const EngineSettings& settings, PatternLevel pattern_level,
                         float intensity, std::vector<BassEvent>& events) {
    if (pattern_level != PatternLevel::Full) return;
    const std::uint64_t quarter = song.ticks_per_quarter;
    if (quarter < 8) return;
    const auto bar = bar_ticks(song);
    if (bar < quarter) return;
    const auto style = settings.styleCodeA;
    const auto offsets = embellish_offsets(style, quarter);
    const std::array<std::uint64_t, 2> swung = {swung_offset(song, settings, offsets.first),
                                                swung_offset(song, settings, offsets.second)};
    const SongCover cover(song);
    const EmbellishContext context{song, cover, style, intensity, bass_program_touch(style).length_tightening};
    GapLine line(events);
    FirstRoots roots(line);
    for (std::uint64_t start = 0; start < song.length_ticks; start += bar) {
        for (std::size_t k = 0; k < swung.size(); ++k) {
            if (swung[k] >= bar || start + swung[k] >= song.length_ticks) continue;
            embellish_at(context, start + bar, start + swung[k], k == 1, line, roots);
        }
    }
}

}  // namespace tarvel::arranger
