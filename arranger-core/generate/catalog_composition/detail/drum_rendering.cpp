/*
 * Turns drum material into lists of DrumHit by two routes. The catalog route reads packed note
 * words keyed by tick; the engine route walks the song's measures, renders groove segments in
 * seconds and converts each event back to ticks. Both place a hit on the song before shaping it,
 * because chord, section and level come from its start tick and the level then feeds the velocity.
 * Both take shortening and accent contrast from the program in engine.styleCodeB. A last step
 * carries finished hits over to another song, keeping their velocity.
 */
#include "arranger-core/generate/catalog_composition/drum_rendering.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/generate/catalog_composition/engine_measures.hpp"
#include "arranger-core/generate/performance/detail/drum_program.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

// Level of a hit that no section covers. The engine route also passes it as the role of chords
// outside sections.
constexpr std::uint8_t no_section_level = 10;

// Chord, section and level of a hit starting at `tick`.
void place_hit(DrumHit& hit, const SongCover& cover, std::uint64_t tick) {
    const sequencer::ChordEvent* chord = cover.chord(tick);
    const sequencer::Section* section = cover.section(tick);
    hit.chord_id = chord ? std::optional(chord->id) : std::nullopt;
    hit.section_id = section ? std::optional(section->id) : std::nullopt;
    hit.level = section ? section->velocity_level : no_section_level;
}

// A length shortened by the program's depth S as the intensity t falls, at least 1 tick and never
// past `room`.
std::uint64_t shortened_duration(double length, const DrumProgramShaping& shaping, float t, std::uint64_t room) {
    // At t = 1 the factor is 1 and the length is kept. With a depth of 0.16 and t = 0.5 it is
    // 0.92, so 120 ticks become 110.
    const double factor = 1.0 - static_cast<double>(shaping.shortening_depth) * (1.0 - static_cast<double>(t));
    const auto rounded = base::round_saturating<std::uint64_t>(length * factor);
    // The outer max runs last, so even a room of 0 gives 1 tick.
    return std::max<std::uint64_t>(1, std::min(std::max<std::uint64_t>(1, rounded), room));
}

// The velocity a catalog stroke starts from before intensity and level.
std::uint32_t catalog_base_velocity(std::uint8_t style, std::uint8_t kind, const CatalogStyleProfile& profile) {
    // Jazz is tested before percussion_only, so a kick in style 21 starts at 46 even if the
    // profile is percussion only. Both matter only for kinds 0 and 1.
    const bool jazz = style >= 21 && style <= 23;
    if (kind >= 7) return 78;
    switch (kind) {
        case 0:
            return jazz ? 46 : (profile.percussion_only != 0 ? 70 : 102);
        case 1:
            return jazz ? 64 : (profile.percussion_only != 0 ? 70 : 102);
        case 2:
        case 3:
        case 4:
            return 62;
        default:
            return 66;
    }
}

// Scales f by pattern level and never returns 0. Sparse halves from 4 up (4 gives 2, 3 gives 1),
// Medium keeps f, and the remaining level doubles it up to 8. The doubling is done in int, so a
// large f cannot wrap before the min.
std::uint8_t engine_subdivision(std::uint8_t f, PatternLevel level) {
    if (level == PatternLevel::Sparse) return f > 3 ? static_cast<std::uint8_t>(f / 2) : 1;
    if (level == PatternLevel::Medium) return std::max<std::uint8_t>(f, 1);
    if (f == 0) return 1;
    return static_cast<std::uint8_t>(std::min(2 * f, 8));
}

// Multiplier for the program's ghost level; the caller clamps the product, since 1.35 can push it
// past the limit of 0.85.
float ghost_level_factor(PatternLevel level) {
    if (level == PatternLevel::Sparse) return 0.45f;
    if (level == PatternLevel::Medium) return 1.0f;
    return 1.35f;
}

// Keeps the clocking error's text as the message of an InvalidInput drum error, so callers deal
// with one error type.
GenerationError groove_failure(GrooveClockingError error) {
    return GenerationError{
        GenerationError::Drums{DrumGenerationError{DrumGenerationError::Kind::InvalidInput, to_string(error)}}};
}

// Renders the segments of one run of spans, appending their hits.
std::expected<void, GenerationError> render_spans(std::vector<DrumHit>& hits, std::span<const ChordSpanSeconds> spans,
                                                  const std::optional<std::string>& text, std::uint8_t role,
                                                  PhraseAnchor phrase, const DrumProgramState& state,
                                                  const SongCover& cover, const EngineSettings& engine,
                                                  const GenerationOptions& options) {
    // Only the first span is marked as first, while each span gets the same phrase anchor. On a
    // failure, hits of earlier spans are already in the vector, so the caller has to drop the
    // whole list.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const GrooveSegment segment{
            .label = spans[i].symbol,
            .start = spans[i].start_seconds,
            .end = spans[i].end_seconds,
            .text = text,
            .role = role,
            .first = i == 0,
            .phrase = phrase,
        };
        auto rendered = render_groove_segment(segment, state);
        if (!rendered) return std::unexpected(groove_failure(rendered.error()));
        for (const GrooveEvent& event : rendered->events) {
            hits.push_back(groove_event_hit(event, cover, engine, options));
        }
    }
    return {};
}

}  // namespace

// Makes one hit per map entry, in map order. The swung tick decides where a hit lands and which
// section it belongs to; the unswung key tick decides the beat length it is measured by.
std::vector<DrumHit> render_catalog_drum_hits(const DrumNoteMap& notes, const sequencer::Song& song,
                                              const EngineSettings& engine, const MeasureGrid& grid, std::uint8_t style,
                                              const CatalogStyleProfile& profile, float intensity) {
    const DrumProgramShaping shaping = drum_program_shaping(engine.styleCodeB);
    const float t = intensity;
    const std::uint64_t last_tick = base::saturating_sub<std::uint64_t>(song.length_ticks, 1);
    const SongCover cover(song);
    std::vector<DrumHit> hits;
    hits.reserve(notes.size());
    for (const auto& [key, word] : notes) {
        // The kind sits in the top byte of the word.
        const auto kind = static_cast<std::uint8_t>(word >> 24);
        const std::uint8_t articulation = drum_note_word::articulation(word);
        const bool accent = drum_note_word::is_accented(word);

        DrumHit hit;
        // The cap at the last tick keeps the start below the song length, so the room computed for
        // the duration does not wrap below zero.
        hit.start = std::min(last_tick, catalog_swing_tick(grid, song, engine, key.tick));
        const std::uint64_t beat = measure_at_tick(grid, key.tick).beat_ticks;
        // Must come before the velocity, which reads hit.level.
        place_hit(hit, cover, hit.start);

        std::uint32_t base_velocity = catalog_base_velocity(style, kind, profile);
        // A ghost stroke wins over a variation, so the two reductions never stack. 29790 / 65536
        // is about 0.45: a base of 102 drops to 46.
        if (articulation == drum_articulation::ghost) {
            base_velocity = base_velocity * 29790 >> 16;
        } else if (drum_note_word::is_variation(word)) {
            // Three quarters, rounded down: 102 becomes 76.
            base_velocity = base_velocity * 3 >> 2;
        }
        // From the 127 scale to a fraction, so 102 at a drum intensity of 1 is about 0.80.
        const float level = static_cast<float>(base_velocity) / 127.0f * engine.drumIntensity;

        const bool long_ring = kind == 5 || kind == 6;  // ride and crash ring for half a beat
        // With a beat of 960 ticks this gives 480 for ride and crash and 120 for other kinds.
        const std::uint64_t length = long_ring ? beat >> 1 : beat >> 3;
        hit.duration = shortened_duration(static_cast<double>(length), shaping, t, song.length_ticks - hit.start);
        hit.accent = accent ? 1 : 0;
        hit.fill = 0;
        hit.articulation = articulation;
        hit.kind = static_cast<DrumKind>(kind);
        hit.velocity = shaped_velocity(raw_velocity(level), hit.level, t, shaping.accent_contrast, accent);
        hits.push_back(std::move(hit));
    }
    return hits;
}

// Builds the renderer state in two passes: first the program row, if there is one, then the song
// and style. The row's count is kept as clamped, and its intensity and ghost level act as bases
// that the second pass scales. An unknown program has no row and scales the struct's defaults.
DrumProgramState engine_drum_program_state(const sequencer::Song& song, const EngineSettings& engine,
                                           PatternLevel level) {
    DrumProgramState state;
    for (std::uint8_t kind = 0; kind <= 9; ++kind) state.kit_kinds.push_back(static_cast<DrumKind>(kind));
    state.program = engine.styleCodeB;
    // Program 9 alone starts without a crash.
    state.crash = engine.styleCodeB == 9 ? 0 : 1;
    if (const auto row = find_drum_program(engine.styleCodeB)) {
        if (row->preferred_tempo) state.tempo = std::clamp(*row->preferred_tempo, 20.0f, 320.0f);
        if (row->program == 9) state.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f};
        state.count = std::clamp<std::uint32_t>(row->count, 1, 256);
        state.swing = std::clamp(row->swing, 0.0f, 0.45f);
        state.subdivision = std::clamp<std::uint8_t>(row->subdivision, 1, 16);
        state.intensity = row->fill_share;
        state.ghost_level = row->ghost_level;
    }

    // The song and the style replace what the program row only suggested.
    const std::uint8_t denominator = song.time_signature.denominator;
    state.tempo = song.tempo;
    state.numerator = std::clamp<std::uint8_t>(song.time_signature.numerator, 1, 32);
    // Accepts powers of two from 1 to 32; others, such as 0, 6 or 64, fall back to 4.
    state.denominator = (denominator != 0 && denominator < 64 && std::has_single_bit(denominator)) ? denominator : 4;
    state.subdivision = engine_subdivision(engine.subdivisions[1], level);
    state.swing = std::clamp(engine.swing, 0.0f, 0.45f);
    state.groove_feel = engine.grooveFeel;
    // Multiplies what the row or the default left here, so it must follow the row's pass.
    state.intensity = std::clamp(state.intensity * engine.drumIntensity, 0.0f, 1.25f);
    state.ghost_level = std::clamp(state.ghost_level * ghost_level_factor(level), 0.0f, 0.85f);
    return state;
}

// Builds a cover for this one call. Loops should build one SongCover and use the other overload,
// as render_spans does.
DrumHit groove_event_hit(const GrooveEvent& event, const sequencer::Song& song, const EngineSettings& engine,
                         const GenerationOptions& drum_options) {
    return groove_event_hit(event, SongCover(song), engine, drum_options);
}

// Converts seconds to ticks, then places and shapes the hit as the catalog route does, but from
// the event's own velocity.
DrumHit groove_event_hit(const GrooveEvent& event, const SongCover& cover, const EngineSettings& engine,
                         const GenerationOptions& drum_options) {
    const sequencer::Song& song = cover.song();
    const DrumProgramShaping shaping = drum_program_shaping(engine.styleCodeB);
    const float t = drum_options.intensity;
    const std::uint64_t length = song.length_ticks;
    // Events past the end of the song land on its last tick instead of being dropped.
    const std::uint64_t start =
        std::min(base::saturating_sub<std::uint64_t>(length, 1), seconds_to_ticks(song, event.start));
    // Keeps the end at least one tick after the start, so a reversed event (2 s to 1 s) still
    // lasts a tick. In an empty song both are 0 and shortened_duration supplies the tick.
    const std::uint64_t end = std::min(length, std::max(start + 1, seconds_to_ticks(song, event.end)));

    DrumHit hit;
    hit.start = start;
    place_hit(hit, cover, start);
    hit.duration =
        shortened_duration(static_cast<double>(end - start), shaping, t, base::saturating_sub(length, start));
    hit.accent = event.accent;
    hit.fill = 0;
    hit.articulation = event.articulation;
    hit.kind = event.kind;
    hit.velocity =
        shaped_velocity(raw_velocity(event.velocity), hit.level, t, shaping.accent_contrast, event.accent != 0);
    return hit;
}

// Renders each phrase on its own, then the chords outside sections as one more run. Hits are
// appended in that order and not sorted, so those of free chords come last even where they start
// earlier. The first failure discards the whole part.
std::expected<std::vector<DrumHit>, GenerationError> convert_engine_drum_events(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& drum_options,
    std::span<const std::size_t> chord_indices) {
    const EngineMeasures walk = walk_engine_measures(song, chord_indices);
    const DrumProgramState state = engine_drum_program_state(song, engine, drum_options.drum_pattern_level);
    const SongCover cover(song);
    std::vector<DrumHit> hits;
    for (const EnginePhrase& phrase : walk.phrases) {
        auto rendered =
            render_spans(hits, phrase.spans, phrase.label, phrase.level_class,
                         PhraseAnchor{phrase.start_seconds, phrase.end_seconds}, state, cover, engine, drum_options);
        if (!rendered) return std::unexpected(rendered.error());
    }
    // The front element is read here, so the run must not be empty. The loop then widens the
    // anchor to the earliest start and latest end among the free spans.
    if (!walk.free_spans.empty()) {
        PhraseAnchor phrase{walk.free_spans.front().start_seconds, walk.free_spans.front().end_seconds};
        for (const ChordSpanSeconds& span : walk.free_spans) {
            phrase.anchor_seconds = std::min(phrase.anchor_seconds, span.start_seconds);
            phrase.phrase_end_seconds = std::max(phrase.phrase_end_seconds, span.end_seconds);
        }
        auto rendered = render_spans(hits, walk.free_spans, std::nullopt, no_section_level, phrase, state, cover,
                                     engine, drum_options);
        if (!rendered) return std::unexpected(rendered.error());
    }
    return hits;
}

// Moves hits to the target song. Section and level are looked up again at the new start, but
// velocity is copied as rendered, even where the level changes.
std::vector<DrumHit> remap_drum_hits(std::span<const DrumHit> hits, const DrumSpanMapping& mapping,
                                     const sequencer::Song& target) {
    const SongCover cover(target);
    std::vector<DrumHit> remapped;
    remapped.reserve(hits.size());
    for (const DrumHit& hit : hits) {
        // A hit without a mapped span is dropped; with no map_span function set, that is every
        // hit.
        const auto span = mapping.map_span ? mapping.map_span(hit.start, hit.duration) : std::nullopt;
        if (!span) continue;
        DrumHit moved = hit;
        moved.start = span->start;
        moved.duration = span->duration;
        // Cleared first, so an id missing from the map leaves the hit without a chord rather than
        // with the old song's id.
        moved.chord_id.reset();
        if (hit.chord_id) {
            if (const auto renamed = mapping.chord_ids.find(*hit.chord_id); renamed != mapping.chord_ids.end()) {
                moved.chord_id = renamed->second;
            }
        }
        const sequencer::Section* section = cover.section(moved.start);
        moved.section_id = section ? std::optional(section->id) : std::nullopt;
        moved.level = section ? section->velocity_level : no_section_level;
        remapped.push_back(std::move(moved));
    }
    return remapped;
}

}  // namespace tarvel::arranger
