#include "arranger-core/generate/engine/detail/bass_variation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "test-support/composer/songs.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::bar_chord_song;

TEST(NearestPitchOfClass, FindsTheNearestWithinAFifth) {
    struct Case {
        int reference;
        std::uint8_t pitch_class;
        std::optional<std::uint8_t> expected;
    };
    const Case cases[] = {
        {60, 6, 54},    // 66 is as near; the lower wins
        {125, 0, 120},  // 132 is outside MIDI
        {36, 7, 31},
        {36, 4, 40},
        {36, 0, 36},
        {3, 11, std::nullopt},  // -1 is outside MIDI, 11 more than 7 away
        {60, 12, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_pitch_of_class(c.reference, c.pitch_class), c.expected)
            << c.reference << " class " << int{c.pitch_class};
    }
}

// Quarter-note roots: C2 (36) through the C bar, F2 (41) through the F bar.
std::vector<BassEvent> quarter_roots(const sequencer::Song& song) {
    std::vector<BassEvent> events;
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += 960) {
        const auto bar = tick / 3840;
        BassEvent event;
        event.chord_id = song.chords[bar].id;
        event.section_id = "section-a";
        event.start_tick = tick;
        event.duration_ticks = 900;
        event.pitch = bar == 0 ? 36 : 41;
        event.velocity = 100;
        events.push_back(event);
    }
    return events;
}

GenerationOptions take_options(std::uint32_t take, std::uint8_t pattern_level = 1) {
    auto options = default_generation_options();
    options.base_seed = generation_base_seed + take;
    options.bass_pattern_level = static_cast<PatternLevel>(pattern_level);
    return options;
}

EngineSettings straight_settings(std::uint8_t style) {
    EngineSettings settings;
    settings.styleCodeA = style;
    return settings;
}

const BassEvent* event_starting_at(const std::vector<BassEvent>& events, std::uint64_t tick) {
    const auto found = std::find_if(events.begin(), events.end(),
                                    [&](const BassEvent& e) { return e.start_tick == tick; });
    return found == events.end() ? nullptr : &*found;
}

TEST(VaryBassLine, AddsTheTakesChordToneIntoEveryBar) {
    struct Case {
        std::uint32_t take;
        std::uint8_t pattern_level;
        std::uint64_t offset;  // 0 = no variation
        std::uint8_t c_pitch;
        std::uint8_t f_pitch;
        BassNoteRole role;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0, BassNoteRole::Root},
        {3, 2, 0, 0, 0, BassNoteRole::Root},
        {6, 1, 0, 0, 0, BassNoteRole::Root},
        {1, 1, 1440, 31, 36, BassNoteRole::Fifth},  // G below C2, C2 below F2
        {4, 2, 1440, 31, 36, BassNoteRole::Fifth},
        {2, 1, 2400, 40, 45, BassNoteRole::Third},  // E2 over C2, A2 over F2
        {5, 1, 2400, 40, 45, BassNoteRole::Third},
        {1, 0, 0, 0, 0, BassNoteRole::Root},  // the sparse level never varies
    };
    const auto song = bar_chord_song({"C", "F"});
    for (const auto& c : cases) {
        const auto before = quarter_roots(song);
        auto events = before;
        vary_bass_line(song, straight_settings(1), take_options(c.take, c.pattern_level).base_seed,
                       take_options(c.take, c.pattern_level).bass_pattern_level, events);
        if (c.offset == 0) {
            EXPECT_EQ(events, before) << c.take;
            continue;
        }
        ASSERT_EQ(events.size(), before.size() + 2) << c.take;
        EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return a.start_tick < b.start_tick;
        }));
        for (const auto& [bar, pitch] : {std::pair{0ull, c.c_pitch}, std::pair{1ull, c.f_pitch}}) {
            const auto tick = bar * 3840 + c.offset;
            const auto* added = event_starting_at(events, tick);
            ASSERT_NE(added, nullptr) << c.take << " bar " << bar;
            EXPECT_EQ(added->pitch, pitch) << c.take;
            EXPECT_EQ(added->role, c.role) << c.take;
            EXPECT_EQ(added->chord_id, song.chords[bar].id) << c.take;
            EXPECT_EQ(added->duration_ticks, 360u) << c.take;  // 3/4 of the 480 to the next beat
            EXPECT_EQ(added->velocity, 84) << c.take;
            // The beat before it now ends where the added note begins.
            const auto* before_it = event_starting_at(events, tick - 480);
            ASSERT_NE(before_it, nullptr);
            EXPECT_EQ(before_it->duration_ticks, 480u) << c.take;
        }
    }
}

TEST(VaryBassLine, TakesOverAnOffBeatNoteNearTheTick) {
    const auto song = bar_chord_song({"C"});
    auto events = quarter_roots(song);
    BassEvent off_beat = events[1];
    off_beat.start_tick = 1450;  // ten ticks after 1.5 quarters, inside a sixteenth of a quarter
    off_beat.duration_ticks = 200;
    off_beat.velocity = 70;
    off_beat.pitch = 48;
    events.insert(events.begin() + 2, off_beat);
    const auto count = events.size();
    vary_bass_line(song, straight_settings(1), take_options(1).base_seed,
                   take_options(1).bass_pattern_level, events);
    ASSERT_EQ(events.size(), count);
    const auto* replaced = event_starting_at(events, 1450);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->pitch, 31);
    EXPECT_EQ(replaced->role, BassNoteRole::Fifth);
    EXPECT_EQ(replaced->duration_ticks, 200u);
    EXPECT_EQ(replaced->velocity, 70);
}

TEST(VaryBassLine, IsDeterministicPerTakeAndDiffersBetweenTakes) {
    const auto song = bar_chord_song({"C", "Am", "F", "G7"});
    auto line_for = [&](std::uint32_t take) {
        auto events = quarter_roots(song);
        vary_bass_line(song, straight_settings(5), take_options(take).base_seed,
                       take_options(take).bass_pattern_level, events);
        return events;
    };
    EXPECT_EQ(line_for(1), line_for(1));
    EXPECT_EQ(line_for(1), line_for(4));
    EXPECT_NE(line_for(1), line_for(2));
    EXPECT_NE(line_for(0), line_for(1));
}

TEST(VaryBassLine, SwingsTheOffsetWithTheGroove) {
    const auto song = bar_chord_song({"C"});
    auto settings = straight_settings(1);
    settings.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    auto events = quarter_roots(song);
    vary_bass_line(song, settings, take_options(1).base_seed, take_options(1).bass_pattern_level,
                   events);
    EXPECT_EQ(event_starting_at(events, 1440), nullptr);
    const auto* swung = event_starting_at(events, 1600);  // the off-beat eighth at two thirds
    ASSERT_NE(swung, nullptr);
    EXPECT_EQ(swung->role, BassNoteRole::Fifth);
}

struct Added {
    std::uint64_t start;
    std::uint8_t pitch;
    BassNoteRole role;
};

TEST(EmbellishBassLine, AddsTwoNotesPerBarAtTheStylesOffsets) {
    struct Case {
        const char* name;
        std::uint8_t style;
        std::vector<Added> added;
    };
    // Bar 1 (F) has no bar after it, so its second note cannot lead anywhere.
    const Case cases[] = {
        {"others lead into the next root", 1,
         {{1680, 36, BassNoteRole::Root}, {3600, 40, BassNoteRole::Approach},
          {5520, 41, BassNoteRole::Root}, {7440, 41, BassNoteRole::Root}}},
        {"country", 6,
         {{1440, 36, BassNoteRole::Root}, {3360, 40, BassNoteRole::Approach},
          {5280, 41, BassNoteRole::Root}, {7200, 41, BassNoteRole::Root}}},
        {"walking styles never lead", 3,
         {{480, 36, BassNoteRole::Root}, {2400, 36, BassNoteRole::Root},
          {4320, 41, BassNoteRole::Root}, {6240, 41, BassNoteRole::Root}}},
        {"metal plays the fifth first", 4,
         {{1680, 31, BassNoteRole::Fifth}, {3600, 40, BassNoteRole::Approach},
          {5520, 36, BassNoteRole::Fifth}, {7440, 41, BassNoteRole::Root}}},
        {"funk", 2,
         {{1800, 36, BassNoteRole::Root}, {3720, 40, BassNoteRole::Approach},
          {5640, 41, BassNoteRole::Root}, {7560, 41, BassNoteRole::Root}}},
    };
    const auto song = bar_chord_song({"C", "F"});
    for (const auto& c : cases) {
        auto events = quarter_roots(song);
        const auto before = events.size();
        embellish_bass_line(song, straight_settings(c.style), take_options(0,
                            2).bass_pattern_level, take_options(0, 2).intensity, events);
        ASSERT_EQ(events.size(), before + c.added.size()) << c.name;
        for (const auto& expected : c.added) {
            const auto* added = event_starting_at(events, expected.start);
            ASSERT_NE(added, nullptr) << c.name << " at " << expected.start;
            EXPECT_EQ(added->pitch, expected.pitch) << c.name << " at " << expected.start;
            EXPECT_EQ(added->role, expected.role) << c.name << " at " << expected.start;
            EXPECT_EQ(added->velocity, 84) << c.name;
        }
    }
}

TEST(EmbellishBassLine, ShortensByTouchAndCutsTheNoteBefore) {
    const auto song = bar_chord_song({"C", "F"});
    auto events = quarter_roots(song);
    embellish_bass_line(song, straight_settings(1), take_options(0, 2).bass_pattern_level,
                        take_options(0, 2).intensity, events);
    // 1680 up to the next beat at 1920: 4 x 240 / 5 = 192, times 1 - 0.16 x (1 - 0.82).
    const auto* added = event_starting_at(events, 1680);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->duration_ticks, 186u);
    const auto* before = event_starting_at(events, 960);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->duration_ticks, 720u);
}

TEST(EmbellishBassLine, MetalReplacesANoteOnTheOffsetOthersKeepIt) {
    const auto song = bar_chord_song({"C", "F"});
    auto line = quarter_roots(song);
    BassEvent on_offset = line[1];
    on_offset.start_tick = 1679;
    on_offset.duration_ticks = 100;
    line.insert(line.begin() + 2, on_offset);

    auto metal = line;
    embellish_bass_line(song, straight_settings(4), take_options(0, 2).bass_pattern_level,
                        take_options(0, 2).intensity, metal);
    EXPECT_EQ(event_starting_at(metal, 1679), nullptr);
    ASSERT_NE(event_starting_at(metal, 1680), nullptr);
    EXPECT_EQ(event_starting_at(metal, 1680)->role, BassNoteRole::Fifth);

    auto rock = line;
    embellish_bass_line(song, straight_settings(1), take_options(0, 2).bass_pattern_level,
                        take_options(0, 2).intensity, rock);
    EXPECT_NE(event_starting_at(rock, 1679), nullptr);
    EXPECT_EQ(event_starting_at(rock, 1680), nullptr);
}

TEST(EmbellishBassLine, FunkRepeatsTheChordsFirstRootEvenOneItAdded) {
    // No roots in the C bar: the note at 1800 becomes one on the fifth it is modelled on, and the
    // one at 3720 repeats it rather than taking the third it is modelled on.
    const auto song = bar_chord_song({"C", "F"});
    auto events = quarter_roots(song);
    std::erase_if(events, [](const BassEvent& e) { return e.start_tick < 3840 && e.start_tick != 0; });
    events[0].pitch = 43;
    events[0].role = BassNoteRole::Fifth;
    BassEvent third = events[0];
    third.start_tick = 2400;
    third.pitch = 40;
    third.role = BassNoteRole::Third;
    events.insert(events.begin() + 1, third);
    for (auto& event : events) {
        if (event.start_tick >= 3840) event.role = BassNoteRole::Fifth;  // no approach into bar 2
    }
    embellish_bass_line(song, straight_settings(2), take_options(0, 2).bass_pattern_level,
                        take_options(0, 2).intensity, events);
    for (const std::uint64_t tick : {1800, 3720}) {
        const auto* added = event_starting_at(events, tick);
        ASSERT_NE(added, nullptr) << tick;
        EXPECT_EQ(added->pitch, 43) << tick;
        EXPECT_EQ(added->role, BassNoteRole::Root) << tick;
    }
}

TEST(EmbellishBassLine, NeedsTheFullLevelAndAFineEnoughResolution) {
    const auto song = bar_chord_song({"C", "F"});
    const auto before = quarter_roots(song);
    auto medium = before;
    embellish_bass_line(song, straight_settings(1), take_options(0, 1).bass_pattern_level,
                        take_options(0, 1).intensity, medium);
    EXPECT_EQ(medium, before);

    auto coarse = bar_chord_song({"C", "F"}, 16);
    coarse.ticks_per_quarter = 4;
    std::vector<BassEvent> events = {before[0]};
    events[0].start_tick = 0;
    events[0].duration_ticks = 4;
    const auto coarse_before = events;
    embellish_bass_line(coarse, straight_settings(1), take_options(0, 2).bass_pattern_level,
                        take_options(0, 2).intensity, events);
    EXPECT_EQ(events, coarse_before);
}

// The passes as first written: every look-up scans the line from its start and every new note is
// inserted into the vector in place. The quick passes must match them exactly.
namespace reference {

struct EventOrder {
    std::uint64_t start;
    int pitch;
    auto operator<=>(const EventOrder&) const = default;
};

EventOrder event_order(const BassEvent& event) {
    return {event.start_tick, is_pitched(event) ? int{event.pitch} : 0};
}

// Inserts where a stable sort would put an appended event: after every event of equal order.
void insert_in_order(std::vector<BassEvent>& events, BassEvent event) {
    const auto key = event_order(event);
    const auto at = std::upper_bound(events.begin(), events.end(), key,
                                     [](const EventOrder& k, const BassEvent& e) { return k < event_order(e); });
    events.insert(at, std::move(event));
}

std::uint64_t bar_ticks(const sequencer::Song& song) {
    const auto bar = std::uint64_t{song.time_signature.numerator} * 4 * song.ticks_per_quarter /
                     song.time_signature.denominator;
    if (bar == 0) base::invariant_failure("assertion failed: step != 0");
    return bar;
}

// An offset into the bar moved by the style's groove; kept straight without a feel or when the
// feel cannot map it.
std::uint64_t swung_offset(const sequencer::Song& song, const EngineSettings& settings,
                           std::uint64_t offset) {
    if (!settings.grooveFeel) return offset;
    const rhythm::Meter meter{song.time_signature.numerator, song.time_signature.denominator};
    const auto swung = rhythm::swing_tick(*settings.grooveFeel, offset, song.ticks_per_quarter, meter);
    return swung ? *swung : offset;
}

// The note a new one is modelled on: the last pitched, touchable note of the chord at or before
// `tick`.
const BassEvent* reference_event(const std::vector<BassEvent>& events, const sequencer::ChordEvent& chord,
                                 std::uint64_t tick) {
    const BassEvent* found = nullptr;
    for (const auto& event : events) {
        if (event.start_tick > tick) break;
        if (!is_pitched(event) || event.role == BassNoteRole::GhostNote) continue;
        if (event.chord_id != chord.id) continue;
        found = &event;
    }
    return found;
}

// Added notes sit a little below the note they are modelled on.
std::uint8_t scaled_velocity(std::uint8_t velocity) {
    return std::clamp<std::uint8_t>(base::round_saturating<std::uint8_t>(velocity * 0.84f), 1, 127);
}

// The first event that starts after `tick`, or events.end().
std::vector<BassEvent>::iterator first_after(std::vector<BassEvent>& events, std::uint64_t tick) {
    return std::find_if(events.begin(), events.end(),
                        [&](const BassEvent& e) { return e.start_tick > tick; });
}

// Ends the last note that starts before `tick` at `tick`, so an inserted note does not overlap it.
void cut_before(std::vector<BassEvent>& events, std::uint64_t tick) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->start_tick >= tick) continue;
        it->duration_ticks = std::min(it->duration_ticks, tick - it->start_tick);
        return;
    }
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
    return static_cast<std::uint8_t>(std::abs(above - reference) < std::abs(below - reference) ? above
                                                                                             : below);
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

void vary_bar(const sequencer::Song& song, const VariationChoice& choice, std::size_t index,
              std::uint64_t tick, std::vector<BassEvent>& events) {
    const auto* chord = covering_chord(song, tick);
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
    for (auto& event : events) {
        const auto distance = event.start_tick > tick ? event.start_tick - tick : tick - event.start_tick;
        if (distance > near || event.start_tick % song.ticks_per_quarter == 0 ||
            event.role == BassNoteRole::GhostNote) {
            continue;
        }
        added.start_tick = event.start_tick;
        added.duration_ticks = event.duration_ticks;
        added.velocity = event.velocity;
        event = std::move(added);
        return;
    }

    const auto next = first_after(events, tick);
    const auto limit = next != events.end() ? next->start_tick : chord_end(*chord);
    if (!(tick + 1 < limit)) return;
    added.start_tick = tick;
    added.duration_ticks = 3 * (limit - tick) / 4;
    added.velocity = scaled_velocity(reference->velocity);
    cut_before(events, tick);
    insert_in_order(events, std::move(added));
}

struct EmbellishOffsets {
    std::uint64_t first;
    std::uint64_t second;
};

// The two offsets of a bar in eighths of a quarter.
EmbellishOffsets embellish_offsets(std::uint8_t style, std::uint64_t quarter) {
    switch (style) {
        case 2: return {15 * quarter / 8, 31 * quarter / 8};
        case 3:
        case 7: return {quarter / 2, 5 * quarter / 2};
        case 6: return {3 * quarter / 2, 7 * quarter / 2};
        default: return {7 * quarter / 4, 15 * quarter / 4};
    }
}

constexpr std::uint8_t metal_style = 4;
constexpr std::uint8_t funk_style = 2;

bool leads_into_next_bar(std::uint8_t style) {
    return style != 3 && style != 7;
}

struct EmbellishContext {
    const sequencer::Song& song;
    std::uint8_t style;
    float intensity;
    float length_tightening;
};

void embellish_at(const EmbellishContext& context, std::uint64_t bar_end,
                  std::uint64_t tick, bool second, std::vector<BassEvent>& events) {
    const auto& song = context.song;
    const auto* chord = covering_chord(song, tick);
    if (chord == nullptr) return;
    const auto* reference = reference_event(events, *chord, tick);
    if (reference == nullptr) return;

    auto existing = std::find_if(events.begin(), events.end(), [&](const BassEvent& e) {
        return (e.start_tick > tick ? e.start_tick - tick : tick - e.start_tick) <= 1;
    });
    if (existing != events.end() && context.style != metal_style) return;

    const auto* section = covering_section(song, tick);
    auto end = std::min(bar_end, section != nullptr ? section->end_tick : song.length_ticks);
    if (const auto next = first_after(events, tick); next != events.end()) {
        end = std::min(end, next->start_tick);
    }
    if (tick + 1 >= end) return;

    BassEvent added = *reference;
    if (context.style == funk_style) {
        const auto root = std::find_if(events.begin(), events.end(), [&](const BassEvent& e) {
            return e.chord_id == chord->id && e.role == BassNoteRole::Root && is_pitched(e);
        });
        if (root != events.end()) added.pitch = root->pitch;
        added.role = BassNoteRole::Root;
        added.articulation = BassArticulation::Finger;
    }
    added.start_tick = tick;
    const float share = 1.0f - context.length_tightening * (1.0f - context.intensity);
    added.duration_ticks = std::max<std::uint64_t>(
        1, base::round_saturating<std::uint64_t>(share * static_cast<float>(4 * (end - tick) / 5)));
    added.velocity = scaled_velocity(reference->velocity);

    if (second && leads_into_next_bar(context.style)) {
        const auto target = std::find_if(events.begin(), events.end(),
                                         [&](const BassEvent& e) { return e.start_tick >= bar_end; });
        if (target != events.end() && is_pitched(*target) && target->role == BassNoteRole::Root) {
            added.pitch = chromatic_neighbour(target->pitch, reference->pitch);
            added.role = BassNoteRole::Approach;
        }
    }
    if (!second && context.style == metal_style) {
        if (const auto parsed = harmony::parse_chord_symbol(chord->symbol);
            parsed && parsed->intervals.size() > 2) {
            if (const auto fifth = nearest_pitch_of_class(reference->pitch, tone_class(*parsed, 2))) {
                added.pitch = *fifth;
                added.role = BassNoteRole::Fifth;
            }
        }
    }

    if (existing != events.end()) {
        events.erase(existing);
    } else {
        cut_before(events, tick);
    }
    insert_in_order(events, std::move(added));
}

void vary_bass_line(const sequencer::Song& song, const EngineSettings& settings,
                    std::uint64_t seed, PatternLevel pattern_level,
                    std::vector<BassEvent>& events) {
    const auto index = (seed - generation_base_seed) % 3;
    if (index == 0 || pattern_level == PatternLevel::Sparse) return;
    const auto bar = bar_ticks(song);
    const auto& choice = variation_choices[index - 1];
    const auto offset =
        swung_offset(song, settings, choice.offset_halves * song.ticks_per_quarter / 2);
    for (std::uint64_t start = 0; start < song.length_ticks; start += bar) {
        const auto tick = start + offset;
        if (tick >= song.length_ticks) break;
        vary_bar(song, choice, index, tick, events);
    }
}

void embellish_bass_line(const sequencer::Song& song, const EngineSettings& settings,
                         PatternLevel pattern_level, float intensity,
                         std::vector<BassEvent>& events) {
    if (pattern_level != PatternLevel::Full) return;
    const std::uint64_t quarter = song.ticks_per_quarter;
    if (quarter < 8) return;
    const auto bar = bar_ticks(song);
    if (bar < quarter) return;
    const auto style = settings.styleCodeA;
    const auto offsets = embellish_offsets(style, quarter);
    const std::array<std::uint64_t, 2> swung = {swung_offset(song, settings, offsets.first),
                                                swung_offset(song, settings, offsets.second)};
    const EmbellishContext context{song, style, intensity,
                                   bass_program_touch(style).length_tightening};
    for (std::uint64_t start = 0; start < song.length_ticks; start += bar) {
        for (std::size_t k = 0; k < swung.size(); ++k) {
            if (swung[k] >= bar || start + swung[k] >= song.length_ticks) continue;
            embellish_at(context, start + bar, start + swung[k], k == 1, events);
        }
    }
}

}  // namespace reference

// A busy, untidy line in bass-event order: notes on beats, sixteenths and odd ticks, some sharing a
// start, ghosts, unpitched notes, roots and approaches, and notes stamped with another chord's id.
std::vector<BassEvent> seeded_line(const sequencer::Song& song, std::uint64_t seed) {
    std::mt19937_64 draw(seed);
    const auto below = [&](std::uint64_t n) { return draw() % n; };
    constexpr std::uint64_t bar = 3840;
    constexpr std::array roles = {BassNoteRole::Root,        BassNoteRole::Fifth,     BassNoteRole::Third,
                                  BassNoteRole::PassingTone, BassNoteRole::Approach,  BassNoteRole::GhostNote,
                                  BassNoteRole::Root,        BassNoteRole::Approach};
    std::vector<BassEvent> line;
    for (std::uint64_t bar_start = 0; bar_start < song.length_ticks; bar_start += bar) {
        const std::uint64_t count = below(9);
        for (std::uint64_t j = 0; j < count; ++j) {
            std::uint64_t tick = bar_start;
            switch (below(5)) {
                case 0: tick += below(4) * 960; break;
                case 1: tick += below(16) * 240; break;
                case 2: tick += below(bar); break;
                case 3: tick += below(16) * 240 + 1 + below(60); break;  // near an offset, off the grid
                default: tick = line.empty() ? bar_start : line.back().start_tick;
            }
            tick = std::min(tick, song.length_ticks - 1);
            const sequencer::ChordEvent* chord = covering_chord(song, tick);
            BassEvent event;
            if (chord != nullptr && below(8) != 0) event.chord_id = chord->id;
            else if (below(2) == 0) event.chord_id = "elsewhere";
            event.section_id = "section-a";
            event.start_tick = tick;
            event.duration_ticks = 1 + below(2 * 960);
            event.pitch = static_cast<std::uint8_t>(28 + below(30));
            event.role = roles[below(roles.size())];
            if (below(10) == 0) event.kind = bass_kind_unpitched;
            event.velocity = static_cast<std::uint8_t>(1 + below(127));
            line.push_back(event);
        }
    }
    sort_bass_events(line);
    return line;
}

TEST(BassVariationPasses, MatchTheFullScanPassesOnSeededLines) {
    struct Case {
        const char* name;
        sequencer::Song song;
    };
    using test_songs::chord_song;
    // Chords that overlap, leave gaps and come out of start order; the first in list order holds a
    // tick. Two sections overlap as well.
    sequencer::Song tangled = chord_song(8 * 3840, {{"C", 3 * 3840, 3840},
                                                    {"D7", 960, 5 * 3840},
                                                    {"Am7", 0, 3840},
                                                    {"F", 5 * 3840, 2 * 3840},
                                                    {"G7", 2 * 3840, 3840}});
    tangled.sections.push_back({"section-b", "B", 2 * 3840, 7 * 3840, 1.0f, 6});
    tangled.sections.front().end_tick = 4 * 3840;
    const Case cases[] = {
        {"a bar per chord", bar_chord_song({"C", "Am7", "F", "G7", "Dm7", "E7", "A7", "Bdim"})},
        {"overlapping chords out of order", tangled},
    };
    std::optional<rhythm::GrooveFeel> swing = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.8f};
    bool changed = false;
    for (const Case& c : cases) {
        for (const std::uint8_t style : {1, 2, 3, 4, 6, 7}) {
            for (const auto& feel : {std::optional<rhythm::GrooveFeel>{}, swing}) {
                EngineSettings settings = straight_settings(style);
                settings.grooveFeel = feel;
                for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                    const auto line = seeded_line(c.song, seed * 7919 + style);
                    const auto options = take_options(static_cast<std::uint32_t>(seed % 3), 2);
                    auto expected = line;
                    reference::vary_bass_line(c.song, settings, options.base_seed,
                                              options.bass_pattern_level,
                                              expected);
                    reference::embellish_bass_line(c.song, settings, options.bass_pattern_level,
                                                   options.intensity, expected);
                    auto actual = line;
                    vary_bass_line(c.song, settings, options.base_seed, options.bass_pattern_level,
                                   actual);
                    embellish_bass_line(c.song, settings, options.bass_pattern_level,
                                        options.intensity, actual);
                    EXPECT_EQ(actual, expected) << c.name << " style " << int{style} << " seed " << seed
                                                << (feel ? " swung" : "");
                    changed = changed || expected != line;
                }
            }
        }
    }
    EXPECT_TRUE(changed) << "the lines leave room for new notes";
}

}  // namespace
}  // namespace tarvel::arranger
