/*
 * Turns a song's chords and measures into a bass line for the catalog styles, and gives finished
 * bass lines their performed timing, lengths and velocities. Composition first collects ticks
 * flagged as pattern or variation, then picks a pitch near the previous one for them, and for
 * walking styles bends and re-voices the whole sequence. Lengths come after the pitches because
 * each depends on where the following note starts. Placement works on a finished event list: it
 * moves starts, sorts again, trims overlaps and last stretches connected notes, and those last two
 * steps rely on the sort. The draws made here are hashed from the seed and the four-measure group,
 * so equal input repeats the same choices.
 */
#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "arranger-core/generate/bassline/jazz/detail/walking_revoice.hpp"
#include "arranger-core/generate/catalog_composition/detail/catalog_displacement.hpp"
#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/generate/performance/detail/part_humanizer.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "rhythm-core/feel/humanizer.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

using sequencer::ChordEvent;
using sequencer::Section;
using sequencer::Song;

// The bass program rows, codes 1..=7.
constexpr std::array<BassProgramTouch, 7> bass_program_rows = {{
    {0.16f, 0.22f},
    {0.24f, 0.32f},
    {0.08f, 0.16f},
    {0.20f, 0.22f},
    {0.14f, 0.18f},
    {0.12f, 0.18f},
    {0.08f, 0.16f},
}};

// Bass motions of the profile.
constexpr std::uint8_t motion_root_fifth = 1;
constexpr std::uint8_t motion_octaves = 2;
constexpr std::uint8_t motion_walking = 3;
constexpr std::uint8_t motion_broken_chord = 4;
constexpr std::uint8_t motion_anticipated_root_fifth = 5;

// Styles with rules of their own: cool jazz in the order of its variation cells, hip hop in the
// cells it draws from, salsa in the pattern cells it keeps at the sparse level.
constexpr std::uint8_t style_cool_jazz = 23;
constexpr std::uint8_t style_modern_hip_hop = 29;
constexpr std::uint8_t style_salsa = 47;

// Base velocities before intensity and level.
constexpr float accented_base = 104.0f;
constexpr float plain_base = 90.0f;
constexpr float variation_base = 76.0f;

// Seeds of the four-measure draws.
constexpr std::uint64_t approach_salt = tag_key(draw_tag("CADE"));
// This tag and the next are added to a position before hashing, so a variation draw and a walking
// draw in the same group do not share a key.
constexpr std::uint64_t passing_tag = draw_tag("PITC");
constexpr std::uint64_t walking_tag = draw_tag("WALK");

// Mixed into the velocity jitter of the placement pass, together with the pitch for pitched notes.
constexpr std::uint64_t placement_salt = draw_tag("BASS");

// The re-voiced walking line may reach one note above the composed register.
constexpr std::uint8_t highest_walking_note = 55;

// floor(count × draw), kept below count.
std::uint64_t draw_index(double draw, std::uint64_t count) {
    // The count must be at least 1, since count - 1 wraps at zero. The cap matters when the
    // product reaches the count: for 6 choices a draw of 0.5 gives 3, and a draw of 1.0 would give
    // 6 but is held at 5.
    return std::min(count - 1, static_cast<std::uint64_t>(static_cast<double>(count) * draw));
}

std::uint8_t catalog_style(const EngineSettings& engine) {
    // Both catalog entry points call this before anything else, so a caller must have chosen a
    // catalog recipe; its absence is a broken invariant, not an error that is returned.
    if (!engine.catalogRecipe) base::invariant_failure(base::invariant_text::catalog_branch);
    return static_cast<std::uint8_t>(*engine.catalogRecipe);
}

// Saturating keeps a very long chord or note from wrapping round to an end before its own start,
// which would break the comparisons against it.
std::uint64_t saturating_end(std::uint64_t start, std::uint64_t length) { return base::saturating_add(start, length); }

// The end of the chord that holds the tick; the song end when none does.
std::uint64_t chord_limit(const SongCover& cover, std::uint64_t tick) {
    // The end is exclusive: a note that starts exactly here belongs to the next chord.
    const ChordEvent* chord = cover.chord(tick);
    if (!chord) return cover.song().length_ticks;
    return saturating_end(chord->start_tick, chord->length_ticks);
}

// A grid may list its measures or carry only their number; the list wins when it is not empty.
std::uint64_t measure_count(const MeasureGrid& grid) {
    return grid.measures.empty() ? grid.measure_count : grid.measures.size();
}

bool is_walking(const CatalogStyleProfile& profile) { return profile.bass_motion == motion_walking; }

// A sparse level keeps the beats 1 and 3 of each group (and, without downbeat notes, the eighths
// after them); every other cell is restricted.
bool restricted_cell(const CatalogStyleProfile& profile, PatternLevel level, std::uint64_t cell) {
    // Cells count eighths of a beat, so cell 16 is two beats in and cell 4 is half a beat after a
    // downbeat.
    if (level != PatternLevel::Sparse || cell % 16 == 0) return false;
    return cell % 16 != 4 || profile.downbeat_bass == 1;
}

// Salsa's tumbao lives on its anticipations: they stay even at the sparse level.
bool kept_salsa_anticipation(std::uint8_t style, const CompositionMeasure& measure, std::uint64_t cell) {
    if (style != style_salsa) return false;
    // Within a 32-cell group, cell 24 is the fourth beat and cell 12 lies halfway through the
    // second. The latter is kept only in measures of at most three beats.
    if (cell % 32 == 24) return true;
    return cell % 32 == 12 && measure.length <= 3 * measure.beat_ticks;
}

// How many extra notes a measure gets on top of its pattern. At the sparse level that is one in
// the fourth measure of each group and in the last one, at medium one in every second measure and
// the last, and otherwise one or two. Walking lines get none at medium and never more than one,
// and an incomplete measure gets none at any level.
std::uint64_t variation_count(const CatalogStyleProfile& profile, PatternLevel level, std::uint64_t index,
                              const CompositionMeasure& measure) {
    if (measure.complete == 0) return 0;
    const bool last = measure.last != 0;
    if (level == PatternLevel::Sparse) return index % 4 == 3 || last ? 1 : 0;
    if (level == PatternLevel::Medium) {
        if (is_walking(profile)) return 0;
        return index % 2 == 1 || last ? 1 : 0;
    }
    return is_walking(profile) || profile.percussion_only != 0 ? 1 : 2;
}

std::expected<void, std::string> check_position_limit(const BassPositionSet& positions) {
    // A set that holds exactly the maximum still passes.
    if (positions.size() <= max_catalog_bass_notes) return {};
    return std::unexpected(fmt::format("catalog composition supports at most {} bass notes", max_catalog_bass_notes));
}

// Bit 0 stands for class 0 and bit 11 for class 11. The modulo lets callers pass sums above 11,
// such as a target plus 10.
std::uint16_t class_bit(std::uint8_t pitch_class) { return static_cast<std::uint16_t>(1u << (pitch_class % 12)); }

std::uint8_t class_of(std::uint8_t root, std::uint8_t interval) {
    return static_cast<std::uint8_t>((root + interval) % 12);
}

// Raw velocity of a base value under the style's bass intensity, then level, intensity and accent.
std::uint8_t catalog_velocity(float base, bool accent, std::uint8_t level, float bass_intensity, float intensity,
                              float accent_contrast) {
    // Bases are written on the 0 to 127 velocity scale and become a fraction here: 104 turns into
    // about 0.82 before the bass intensity scales it.
    return shaped_velocity(raw_velocity(base / 127.0f * bass_intensity), level, intensity, accent_contrast, accent);
}

// One composed note with what the walking re-voicing needs to know about it.
struct ComposedNote {
    BassEvent event;
    std::uint64_t position = 0;  // the tick of the position it was composed for
    std::uint16_t allowed = 0;   // pitch-class mask
    // Set to 1 once the note has been turned into a chromatic approach, and handed to the
    // re-voicing beside the mask.
    std::uint8_t approach = 0;
};

// The chord-tone index of a position, before the pattern/variation adjustment.
std::uint64_t motion_tone_index(const CatalogStyleProfile& profile, std::uint64_t beat, std::uint64_t group,
                                std::uint64_t tone_count) {
    // The result may exceed the chord's last tone, so the caller reduces it modulo the tone count.
    // The broken chord divides by that count here, which therefore must not be zero.
    switch (profile.bass_motion) {
        case motion_root_fifth:
        case motion_anticipated_root_fifth:
            // Masking with 2 yields 0, 0, 2, 2 over four beats: two beats on the bass note, then
            // two on the tone at index 2.
            return beat & 2;
        case motion_walking: {
            constexpr std::array<std::uint64_t, 4> walk = {0, 1, 2, 1};
            return walk[beat % 4];
        }
        case motion_broken_chord:
            // Adding the group rotates the arpeggio: with three tones, group 0 runs 0, 1, 2 and
            // group 1 runs 1, 2, 0.
            return (beat + group) % tone_count;
        default:
            return 0;
    }
}

// The role follows from the index in the chord's interval list, not from the interval itself, so
// index 3 and above count as passing tones.
BassNoteRole role_of_tone(std::uint64_t tone) {
    switch (tone) {
        case 0:
            return BassNoteRole::Root;
        case 1:
            return BassNoteRole::Third;
        case 2:
            return BassNoteRole::Fifth;
        default:
            return BassNoteRole::PassingTone;
    }
}

// Where a position lies for the choice of its note.
struct NotePlace {
    std::uint64_t motif = 0;  // eighth-beat units on the motif clock
    std::uint64_t group = 0;  // four-measure group
    bool chord_start = false;
    bool variation = false;
};

// The note of one position, its role and the pitch classes the walking re-voicing may give it.
struct NoteChoice {
    std::uint8_t pitch = 0;
    BassNoteRole role = BassNoteRole::Root;
    std::uint16_t allowed = 0;
};

// Chooses a tone by motion or by draw, places it as near as possible to the previous pitch, then
// lets the octave and walking motions replace that result. The chord needs at least one interval,
// because the tone count serves as a divisor and as a draw range.
NoteChoice choose_note(const CatalogStyleProfile& profile, const harmony::Chord& chord, const NotePlace& place,
                       std::uint64_t seed, std::uint8_t previous) {
    // A slash chord keeps its written bass: for C/E tone 0 is class 4, while the other tones are
    // still counted from the root, class 0.
    const std::uint8_t bass_class = chord.bass != harmony::no_bass ? chord.bass : chord.root;
    const std::uint64_t tones = chord.intervals.size();
    const std::uint64_t beat = place.motif / 8;
    const auto tone_class = [&](std::uint64_t tone) {
        return tone == 0 ? bass_class : class_of(chord.root, chord.intervals[tone]);
    };

    // A chord's first note starts from tone 0 whatever the motion says, so the harmony change is
    // heard in the bass; only a variation draws another tone.
    std::uint64_t tone = place.chord_start ? 0 : motion_tone_index(profile, beat, place.group, tones);
    if (place.variation) {
        // The motif position is part of the key, so two variations in one group can land on
        // different tones while the same seed repeats both.
        const std::uint64_t h = (place.group * golden_gamma) ^ seed ^ std::rotl(place.motif + passing_tag, 23);
        tone = draw_index(catalog_draw(h), tones);
    } else {
        tone %= tones;
    }
    NoteChoice choice{.pitch = nearest_bass_note(previous, tone_class(tone)), .role = role_of_tone(tone)};
    // The mask holds just this note's own class, so only the octave of the note is left open for
    // re-voicing.
    choice.allowed = class_bit(choice.pitch % 12);

    // Bit 4 of the motif is set in the second half of a beat: 12 units is beat 1 counted from zero
    // plus a half, and 12 & 4 is not zero. Measuring from the fixed note 35 rather than from the
    // previous pitch keeps the leap from climbing step by step.
    if (profile.bass_motion == motion_octaves && !place.chord_start && (place.motif & 4) != 0) {
        // The second half of each beat jumps to the octave above the low bass note.
        choice.pitch = static_cast<std::uint8_t>(nearest_bass_note(35, bass_class) + 12);
        choice.role = BassNoteRole::Octave;
        choice.allowed = class_bit(choice.pitch % 12);
    } else if (is_walking(profile) && !place.chord_start && (place.motif & 8) != 0) {
        // Every second beat of a walking line wanders to a drawn chord tone.
        const std::uint64_t h = (place.group * golden_gamma) ^ seed ^ std::rotl(beat + walking_tag, 23);
        // The hash uses the beat, not the finer motif, so two notes within one beat of a group
        // draw the same tone. With four tones a draw of 0.6 gives index 2.
        const std::uint64_t walked = draw_index(catalog_draw(h), tones);
        choice.pitch = nearest_bass_note(previous, class_of(chord.root, chord.intervals[walked]));
        choice.role = BassNoteRole::PassingTone;
        // The mask opens to the bass class and the complete chord, which gives the re-voicing more
        // freedom on these beats than on the others.
        choice.allowed = class_bit(bass_class);
        for (const std::uint8_t interval : chord.intervals) {
            choice.allowed |= class_bit(class_of(chord.root, interval));
        }
    }
    // This comes last so that a variation counts as a passing tone even where the octave or
    // walking branch has set a role.
    if (place.variation) choice.role = BassNoteRole::PassingTone;
    return choice;
}

// Walking lines: the last note before a chord change leans into the next chord by a semitone.
void mark_chromatic_approaches(const MeasureGrid& grid, const SongCover& cover, std::uint64_t seed,
                               std::vector<ComposedNote>& notes) {
    const std::uint64_t approach_seed = seed ^ approach_salt;
    // Works on neighbouring pairs, so the notes must be in playing order; the last note has no
    // successor and stays as it is.
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        BassEvent& here = notes[i].event;
        const BassEvent& next = notes[i + 1].event;
        // A root is left alone even right before a change, so a chord that has only its opening
        // root keeps it.
        if (here.chord_id == next.chord_id || here.role == BassNoteRole::Root || !is_pitched(next)) {
            continue;
        }
        // The next note has to start exactly where this chord ends. If a rest or another chord
        // lies between, there is nothing to lean into.
        if (chord_limit(cover, here.start_tick) != next.start_tick) continue;
        const std::uint64_t group = measure_at_tick(grid, notes[i].position).ordinal / 4;
        // The direction is drawn once per four-measure group, so approaches in one group come from
        // the same side.
        const bool below = draw_index(catalog_draw(group * golden_gamma ^ approach_seed), 2) == 0;
        const std::uint8_t target = next.pitch % 12;
        // Adding 11 is one semitone down modulo 12. For a target of class 0 the approach is class
        // 11 from below or class 1 from above.
        here.pitch = nearest_bass_note(here.pitch, static_cast<std::uint8_t>((target + (below ? 11 : 1)) % 12));
        here.role = BassNoteRole::Approach;
        notes[i].approach = 1;
        // Re-voicing may use one or two semitones on either side of the target; for class 0 these
        // are 1, 2, 11 and 10. The target itself is left out, so the approach cannot turn into a
        // repeated note.
        notes[i].allowed = static_cast<std::uint16_t>(class_bit(target + 1) | class_bit(target + 2) |
                                                      class_bit(target + 11) | class_bit(target + 10));
    }
}

// Splits the notes into three parallel lists for the re-voicing and writes the returned pitches
// back by index. Only the pitches change; roles, starts and velocities were settled before.
std::expected<void, GenerationError> revoice_walking_notes(std::vector<ComposedNote>& notes) {
    std::vector<std::uint8_t> pitches;
    std::vector<std::uint16_t> masks;
    std::vector<std::uint8_t> approaches;
    for (const ComposedNote& note : notes) {
        pitches.push_back(note.event.pitch);
        masks.push_back(note.allowed);
        approaches.push_back(note.approach);
    }
    auto revoiced = revoice_walking_line(pitches, masks, approaches, lowest_catalog_bass_note, highest_walking_note);
    if (!revoiced) {
        return std::unexpected(GenerationError{GenerationError::Bass{std::move(revoiced.error())}});
    }
    for (std::size_t i = 0; i < notes.size(); ++i) notes[i].event.pitch = (*revoiced)[i];
    return {};
}

// How long before the next note a connected (8 ms) or sustained (4 ms) note lets go; none for the
// articulations that are not held into the next note.
std::optional<double> connected_hold_ms(BassArticulation articulation) {
    if (articulation == BassArticulation::Legato) return 8.0;
    if (articulation == BassArticulation::Sustain) return 4.0;
    return std::nullopt;
}

// The shared body of the placement pass; `humanized_start` gives the moved start of a tick.
template <typename HumanizedStart>
void place_line(const Song& song, const EngineSettings& engine, const GenerationOptions& bass_options,
                std::vector<BassEvent>& events, const rhythm::Humanizer& humanizer, HumanizedStart humanized_start) {
    const SongCover cover(song);
    for (BassEvent& event : events) {
        const std::uint64_t written = event.start_tick;
        event.start_tick = humanized_start(written);
        // The chord is looked up at the written tick, because a start moved across a chord
        // boundary would otherwise take its limit from the neighbouring chord. With a written
        // start of 960, a moved start of 970 and a chord end of 1920, the room is 950 ticks.
        const std::uint64_t limit = chord_limit(cover, written);
        const std::uint64_t room = limit > event.start_tick ? limit - event.start_tick : 0;
        event.duration_ticks = std::max<std::uint64_t>(1, std::min(event.duration_ticks, room));
        const std::uint64_t salt = is_pitched(event) ? placement_salt ^ event.pitch : placement_salt;
        const bool fine = event.role == BassNoteRole::GhostNote || event.articulation == BassArticulation::Ghost;
        // The jitter is keyed to the written tick, so it does not depend on how far the start was
        // moved.
        event.velocity =
            rhythm::humanize_velocity(humanizer, event.velocity, engine.velocityVariation[0], written, salt,
                                      fine ? rhythm::VelocityJitter::Fine : rhythm::VelocityJitter::Coarse);
    }

    // Moved starts can change the order, and the passes below compare neighbours only. On equal
    // ticks unpitched notes come first, then lower pitches.
    std::ranges::stable_sort(events, [](const BassEvent& a, const BassEvent& b) {
        const auto key = [](const BassEvent& e) {
            return std::tuple(e.start_tick, is_pitched(e), is_pitched(e) ? e.pitch : 0);
        };
        return key(a) < key(b);
    });

    // Legacy styles without any recipe keep their overlaps, except the jazz walking program.
    constexpr std::uint8_t jazz_walking_program = 7;
    const bool trims = engine.phraseRecipe || engine.catalogRecipe || engine.styleCodeA == jazz_walking_program;
    if (trims) {
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            BassEvent& here = events[i];
            const BassEvent& next = events[i + 1];
            // Ghost notes neither cut their neighbours nor are cut by them.
            if (here.role == BassNoteRole::GhostNote || next.role == BassNoteRole::GhostNote) {
                continue;
            }
            if (next.start_tick >= saturating_end(here.start_tick, here.duration_ticks)) continue;
            // The sort ensures that next does not start earlier, so the subtraction cannot wrap.
            // Two notes on one tick leave the first with a length of 1.
            here.duration_ticks = std::max<std::uint64_t>(1, next.start_tick - here.start_tick);
        }
    }
    // Has to follow the trimming, which would otherwise judge lengths that this call is about to
    // change.
    if (engine.catalogRecipe) extend_connected_bass_notes(song, bass_options.intensity, events);
}

}  // namespace

BassProgramTouch bass_program_touch(std::uint8_t style_code_a) {
    // Codes count from 1 and rows from 0; a code outside the table gets the default touch.
    if (style_code_a >= 1 && style_code_a <= bass_program_rows.size()) {
        return bass_program_rows[style_code_a - 1];
    }
    return BassProgramTouch{};
}

// Scans the catalog register upwards for the wanted class. The strict comparison gives a tie to
// the lower note: from 42, class 0 lies six away at both 36 and 48, and 36 wins. The class must be
// below 12, because otherwise nothing matches and the invariant fails.
std::uint8_t nearest_bass_note(std::uint8_t previous, std::uint8_t pitch_class) {
    std::optional<std::uint8_t> best;
    for (std::uint8_t note = lowest_catalog_bass_note; note <= highest_catalog_bass_note; ++note) {
        if (note % 12 != pitch_class) continue;
        const auto distance = [&](std::uint8_t n) { return std::abs(int{n} - int{previous}); };
        if (!best || distance(note) < distance(*best)) best = note;
    }
    if (!best) base::invariant_failure("two octaves contain every class");
    return *best;
}

// Draws one cell from the first half of a 32-cell span and one from the second. The draws hold for
// a four-measure group, and the parity moves both picks one entry on, so the two halves of a group
// differ. With three cells, index 2 and parity 1 wrap round to index 0, which is cell 4.
std::array<PatternCell, 2> bass_variation_cells(std::uint8_t style, std::uint64_t seed, std::uint64_t group,
                                                std::uint64_t parity, PatternLevel pattern_level) {
    const std::uint64_t key = seed ^ (group * golden_gamma);
    const double early = catalog_draw(key ^ early_cell_salt);
    const double late = catalog_draw(key ^ late_cell_salt);
    const std::uint64_t shift = parity % 2;

    PatternCell first = 0;
    PatternCell second = 0;
    if (style == style_modern_hip_hop) {
        constexpr std::array<PatternCell, 6> early_cells = {2, 4, 6, 8, 10, 14};
        constexpr std::array<PatternCell, 5> late_cells = {18, 22, 24, 26, 30};
        first = early_cells[(shift + draw_index(early, 6)) % 6];
        second = late_cells[(draw_index(late, 5) + shift) % 5];
    } else {
        constexpr std::array<PatternCell, 3> early_cells = {4, 8, 12};
        constexpr std::array<PatternCell, 3> late_cells = {20, 24, 28};
        first = early_cells[(shift + draw_index(early, 3)) % 3];
        second = late_cells[(draw_index(late, 3) + shift) % 3];
    }
    const bool swapped =
        style == style_cool_jazz ? pattern_level != PatternLevel::Full : pattern_level == PatternLevel::Sparse;
    // The order matters because a measure with a single variation uses only the first entry;
    // swapping gives it the late cell.
    if (swapped) return {second, first};
    return {first, second};
}

// Collects the ticks that get a bass note, each flagged as pattern or variation. Pattern entries
// overwrite and variations only fill free ticks, so a tick claimed by both ends up as pattern
// whichever came first.
std::expected<BassPositionSet, std::string> place_catalog_bass_positions(const Song& song, const EngineSettings& engine,
                                                                         const GenerationOptions& bass_options,
                                                                         const MeasureGrid& grid) {
    const std::uint8_t style = catalog_style(engine);
    const CatalogStyleProfile profile = catalog_style_profile(style);
    const PatternLevel level = bass_options.bass_pattern_level;
    const std::uint64_t seed = bass_options.base_seed;

    const SongCover cover(song);
    BassPositionSet positions;
    const std::uint64_t count = measure_count(grid);
    for (std::uint64_t index = 0; index < count; ++index) {
        const CompositionMeasure measure = measure_by_ordinal(grid, index);
        for (const PatternTick& at : expand_pattern_cells(measure, profile.pattern_bars, profile.bass_cells)) {
            const std::uint64_t tick = place_swung_pickup(cover, engine.catalogRecipe, engine, measure, at.tick);
            if (tick >= song.length_ticks) continue;
            // Thinning looks at the pattern cell, not at the swung tick, so it has to happen
            // before displacement moves the note.
            if (restricted_cell(profile, level, at.cell) && !kept_salsa_anticipation(style, measure, at.cell)) {
                continue;
            }
            const Displacement moved = displace_within_chord(cover, style, seed, measure, tick);
            if (moved.keep) positions.insert_or_assign(moved.tick, bass_position_pattern);
        }

        const std::uint64_t variations = variation_count(profile, level, index, measure);
        // Dividing the index by 4 gives the group, and the parity changes every two measures:
        // measures 0 and 1 share their cells, and 2 and 3 use the shifted ones.
        const auto cells = bass_variation_cells(style, seed, index / 4, (index / 2) % 2, level);
        for (std::uint64_t k = 0; k < variations && k < cells.size(); ++k) {
            // A walking variation falls half a beat before the barline, others on their drawn
            // cell. With 480 ticks per beat and a measure of 1920, that is offset 1680 for walking
            // and 720 for cell 12.
            const std::uint64_t offset =
                is_walking(profile)
                    ? (measure.length > measure.beat_ticks / 2 ? measure.length - measure.beat_ticks / 2 : 0)
                    : measure.beat_ticks * cells[k] / 8;
            // Cells assume four beats, so in shorter measures some fall outside and are dropped:
            // cell 24 is offset 1440, just past a three-beat measure of that length.
            if (offset >= measure.length || measure.start + offset >= song.length_ticks) continue;
            positions.emplace(measure.start + offset, bass_position_variation);
        }
        // Checked after each measure, so a long song stops early instead of filling the set first.
        if (auto limit = check_position_limit(positions); !limit) {
            return std::unexpected(limit.error());
        }
    }

    if (profile.downbeat_bass == 1 && !song.chords.empty()) {
        // Chord starts are added after the pattern, so neither thinning nor displacement can
        // remove them. The first chord is taken unconditionally, later ones only on a cell
        // boundary.
        positions.insert_or_assign(song.chords.front().start_tick, bass_position_pattern);
        for (std::size_t i = 1; i < song.chords.size(); ++i) {
            const std::uint64_t start = song.chords[i].start_tick;
            if (is_bass_cell_boundary(song, grid, start)) {
                positions.insert_or_assign(start, bass_position_pattern);
            }
        }
        if (auto limit = check_position_limit(positions); !limit) {
            return std::unexpected(limit.error());
        }
    }
    return positions;
}

std::expected<std::vector<BassEvent>, GenerationError> compose_catalog_bass(const Song& song,
                                                                            const EngineSettings& engine,
                                                                            const GenerationOptions& bass_options,
                                                                            const MeasureGrid& grid) {
    const std::uint8_t style = catalog_style(engine);
    const CatalogStyleProfile profile = catalog_style_profile(style);
    auto positions = place_catalog_bass_positions(song, engine, bass_options, grid);
    if (!positions) return std::unexpected(message_error(positions.error()));

    const std::uint64_t seed = bass_options.base_seed;
    const float intensity = bass_options.intensity;
    const BassProgramTouch touch = bass_program_touch(engine.styleCodeA);
    const SongCover cover(song);
    // The outer optional tells whether a chord has been parsed yet, the inner one whether that
    // worked. A symbol that cannot be parsed is thus tried only once.
    std::vector<std::optional<std::optional<harmony::Chord>>> parsed(song.chords.size());

    std::vector<ComposedNote> notes;
    // Start of the voice leading: the first note is the one nearest to 36.
    std::uint8_t previous = 36;
    for (const auto& [position, flag] : *positions) {
        const auto chord_index = cover.chord_index(position);
        if (!chord_index) continue;
        auto& cached = parsed[*chord_index];
        if (!cached) {
            auto chord = harmony::parse_chord_symbol(song.chords[*chord_index].symbol);
            cached = chord ? std::optional(std::move(*chord)) : std::nullopt;
        }
        // Positions under an unreadable or empty chord stay silent and leave the previous pitch as
        // it was. This also keeps a zero tone count away from choose_note.
        if (!*cached || (*cached)->intervals.empty()) continue;
        const harmony::Chord& chord = **cached;
        const ChordEvent& chord_event = song.chords[*chord_index];
        const bool chord_start = position == chord_event.start_tick;
        const bool variation = flag == bass_position_variation;

        const std::uint64_t chord_end = saturating_end(chord_event.start_tick, chord_event.length_ticks);
        // Chord starts are not swung. Other notes are held inside their chord, so swing cannot
        // carry one into a different harmony; such a position lies past the chord's start, which
        // keeps the upper bound from falling below the lower.
        const std::uint64_t start = chord_start ? position
                                                : std::clamp(catalog_swing_tick(grid, song, engine, position),
                                                             chord_event.start_tick, chord_end - 1);

        const CompositionMeasure measure = measure_at_tick(grid, position);
        // Measured from the unswung position, so swing does not change the choice of tone. At 480
        // ticks per beat, a position 720 ticks into an unphased measure gives 12.
        const std::uint64_t motif =
            (measure.phased != 0 ? measure.phase_units : 0) + (position - measure.start) * 8 / measure.beat_ticks;
        const std::uint64_t group = measure.ordinal / 4;

        const NoteChoice choice =
            choose_note(profile, chord,
                        NotePlace{.motif = motif, .group = group, .chord_start = chord_start, .variation = variation},
                        seed, previous);

        const Section* section = cover.section(start);
        const std::uint8_t level = section ? section->velocity_level : std::uint8_t{10};
        // A variation is accented only on a chord start; pattern notes are also accented on the
        // half bar.
        const bool accent = variation ? chord_start : (chord_start || on_half_bar(measure, position));
        const float base = variation ? variation_base : (accent ? accented_base : plain_base);

        // The length of 1 is a placeholder until set_catalog_bass_lengths knows the following
        // start. The unswung position is kept because the approach pass takes its group from it.
        notes.push_back(ComposedNote{
            .event =
                BassEvent{
                    .chord_id = chord_event.id,
                    .section_id = section ? std::optional(section->id) : std::nullopt,
                    .start_tick = start,
                    .duration_ticks = 1,
                    .kind = bass_kind_pitched,
                    .pitch = choice.pitch,
                    .accent = static_cast<std::uint8_t>(accent ? 1 : 0),
                    .role = choice.role,
                    .articulation = static_cast<BassArticulation>(profile.bass_articulation),
                    .level = level,
                    .velocity =
                        catalog_velocity(base, accent, level, engine.bassIntensity, intensity, touch.accent_contrast),
                },
            .position = position,
            .allowed = choice.allowed,
        });
        previous = choice.pitch;
    }

    // Approaches go first, since they set the masks and flags the re-voicing works from.
    if (is_walking(profile) && !notes.empty()) {
        mark_chromatic_approaches(grid, cover, seed, notes);
        if (auto revoiced = revoice_walking_notes(notes); !revoiced) {
            return std::unexpected(std::move(revoiced.error()));
        }
    }

    std::vector<BassEvent> events;
    events.reserve(notes.size());
    for (ComposedNote& note : notes) events.push_back(std::move(note.event));
    set_catalog_bass_lengths(song, profile, touch, bass_options.intensity, events);
    return events;
}

// Gives each note a share of the space up to the next note or the chord's end, whichever comes
// first, shortened as intensity falls. Of several notes on one tick only the first survives, so
// the list can shrink.
void set_catalog_bass_lengths(const Song& song, const CatalogStyleProfile& profile, const BassProgramTouch& touch,
                              float intensity, std::vector<BassEvent>& events) {
    std::ranges::stable_sort(events, {}, &BassEvent::start_tick);
    const auto repeated = std::ranges::unique(events, {}, &BassEvent::start_tick);
    events.erase(repeated.begin(), repeated.end());

    const SongCover cover(song);
    // Full intensity leaves lengths alone. At intensity 0.5 and a length_tightening of 0.22 the
    // factor is 0.89.
    const float tightening = 1.0f - (1.0f - intensity) * touch.length_tightening;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const std::uint64_t start = events[i].start_tick;
        const std::uint64_t next = i + 1 < events.size() ? events[i + 1].start_tick : song.length_ticks;
        const std::uint64_t limit = std::min(chord_limit(cover, start), next);
        const std::uint64_t room = limit > start ? limit - start : 0;
        const std::uint64_t gap = room == 0 ? 1 : room;
        // Shifting by 2 and dividing by 25 is a division by 100 rounded down: a gap of 480 at 90
        // percent gives 432, which the factor 0.89 then brings to 384.
        const std::uint64_t share = ((gap * profile.bass_length_percent) >> 2) / 25;
        const auto length = base::round_saturating<std::uint64_t>(static_cast<float>(share) * tightening);
        // The room has the last word, so a note without any gets length 0 here; place_line later
        // raises it to at least 1.
        events[i].duration_ticks = std::min(room, std::max<std::uint64_t>(1, length));
    }
}

void place_bass_line(const Song& song, const EngineSettings& engine, const GenerationOptions& bass_options,
                     std::vector<BassEvent>& events) {
    const rhythm::Humanizer humanizer = part_humanizer(song, engine, humanize_controls(bass_options));
    const SongCover cover(song);
    place_line(song, engine, bass_options, events, humanizer,
               [&](std::uint64_t tick) { return humanize_hit_start(cover, humanizer, tick); });
}

// Takes the moved starts from the chart's grid and chords, while chord limits and the stretching
// of connected notes still follow the song itself.
void place_chart_bass_line(const Song& song, const EngineSettings& engine, const GenerationOptions& bass_options,
                           std::vector<BassEvent>& events, const MeasureGrid& chart_grid, const Song& chart_song) {
    const rhythm::Humanizer humanizer = part_humanizer(song, engine, humanize_controls(bass_options));
    const SongCover chart_cover(chart_song);
    place_line(song, engine, bass_options, events, humanizer,
               [&](std::uint64_t tick) { return catalog_humanized_tick(chart_grid, chart_cover, humanizer, tick); });
}

// Lengthens legato and sustained notes until just before their successor, within one chord and one
// section. Events must be sorted by start, since only direct neighbours are compared.
void extend_connected_bass_notes(const Song& song, float intensity, std::vector<BassEvent>& events) {
    const SongCover cover(song);
    // Extra gap in milliseconds: none at full intensity, up to 4 at zero.
    const double loosening = (1.0 - static_cast<double>(intensity)) * 4.0;
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        BassEvent& here = events[i];
        const BassEvent& next = events[i + 1];
        if (!is_pitched(here) || !is_pitched(next) || next.role == BassNoteRole::GhostNote) {
            continue;
        }
        const std::optional<double> hold_ms = connected_hold_ms(here.articulation);
        if (!hold_ms) continue;
        // A note that does not start after this one leaves it alone: there is nothing to reach.
        if (next.start_tick <= here.start_tick) continue;
        const ChordEvent* chord = cover.chord(here.start_tick);
        const Section* section = cover.section(here.start_tick);
        if (!chord || !section) continue;
        const ChordEvent& c = *chord;
        const Section& s = *section;
        // A successor at or beyond the chord's end is not reached for, so the line breathes at
        // harmony changes; the next check does the same for sections.
        if (next.start_tick >= saturating_end(c.start_tick, c.length_ticks)) continue;
        if (next.start_tick >= s.end_tick) continue;

        // (h + loosening) × tempo × tpq / 60000 in that order: a precomputed ticks-per-ms factor
        // would round differently and move the end by a tick on an exact half.
        const auto gap = std::max<std::uint64_t>(
            1, sequencer::ms_to_ticks_nearest(*hold_ms + loosening, song.tempo, song.ticks_per_quarter));
        // Legato at intensity 0.5 leaves 8 + 2 = 10 ms, which at tempo 120 and 480 ticks per
        // quarter is 9.6, rounded to 10 ticks. A next start of 960 then gives a reach of 950.
        const std::uint64_t reach = next.start_tick > gap ? next.start_tick - gap : 0;
        // The maximum keeps a note that is already longer from being shortened to the reach; the
        // minimum stops it at the next start. From 480 with length 400, a reach of 950 gives a new
        // length of 470.
        const std::uint64_t end =
            std::min(std::max({saturating_end(here.start_tick, here.duration_ticks), reach, here.start_tick + 1}),
                     next.start_tick);
        here.duration_ticks = end - here.start_tick;
    }
}

// Carries events over to another song through the span mapping, keeping their input order without
// sorting. Pitch, role and velocity are copied, while section and level are read from the target.
std::vector<BassEvent> remap_bass_events(std::span<const BassEvent> events, const DrumSpanMapping& mapping,
                                         const Song& target) {
    const SongCover cover(target);
    std::vector<BassEvent> remapped;
    remapped.reserve(events.size());
    for (const BassEvent& event : events) {
        // An event without a mapped span is dropped; if the mapping has no map_span at all, the
        // result is empty.
        const auto span = mapping.map_span ? mapping.map_span(event.start_tick, event.duration_ticks) : std::nullopt;
        if (!span) continue;
        BassEvent moved = event;
        moved.start_tick = span->start;
        moved.duration_ticks = span->duration;
        // Cleared first, so an id missing from the mapping becomes empty instead of pointing at a
        // chord of the source song.
        moved.chord_id.reset();
        if (event.chord_id) {
            if (const auto renamed = mapping.chord_ids.find(*event.chord_id); renamed != mapping.chord_ids.end()) {
                moved.chord_id = renamed->second;
            }
        }
        const Section* section = cover.section(moved.start_tick);
        moved.section_id = section ? std::optional(section->id) : std::nullopt;
        moved.level = section ? section->velocity_level : std::uint8_t{10};
        remapped.push_back(std::move(moved));
    }
    return remapped;
}

}  // namespace tarvel::arranger
