/*
 * Turns captured section sources and a performed song into one guitar part, choosing among three
 * paths by the song's comping instructions. With none, the sources are simply assembled. With
 * rests alone, the assembled part is given the resolved rests. With anything else, adjoining
 * fragments are merged, the song is assembled without its comping, and a new part is built from
 * the spans cut by the resolved controls. Both paths with comping end in the same proof, so the
 * part has to be complete before that step.
 */
#include "arranger-core/strum/compose/controls/controlled_guitar.hpp"

#include <algorithm>
#include <vector>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"
#include "arranger-core/strum/compose/controls/detail/timeline.hpp"

namespace tarvel::arranger {

namespace {

// These limits are inclusive: 256 sources pass and 257 are refused. They apply only on the path
// for comping other than rests.
constexpr std::size_t max_map_entries = 256;
constexpr std::size_t max_occurrences = 4096;
constexpr std::size_t max_key_bytes = 1024;

GuitarError composition(std::string_view text) { return guitar_source_composition_error(text); }

bool is_comping(const sequencer::PlaybackInstruction& i) { return i.target == sequencer::PlaybackTarget::Comping; }

// False for a part without sources, which therefore gets schema 2 rather than 3.
bool chart_pulsed(const GuitarPerformance& p) {
    return std::ranges::any_of(p.sources, [](const GuitarSourceRecord& r) { return r.chart_pulse != no_chart_pulse; });
}

// Hands the part back only if the proof succeeds; otherwise the part is dropped and the error
// passed on. Set every field before calling, since a later edit would not be covered by the proof.
std::expected<GuitarPerformance, GuitarError> proved(GuitarPerformance part) {
    if (auto proven = admit_and_reverify(part); !proven) return std::unexpected(proven.error());
    return part;
}

// Only comping rests: the assembled part carries the resolved rests as its instructions.
std::expected<GuitarPerformance, GuitarError> compose_rested(const sequencer::Song& song,
                                                             const CanonicalGuitarSourceMap& sources,
                                                             std::span<const SectionOccurrence> occurrences,
                                                             std::uint8_t loops) {
    // The song keeps its comping rests for this assembly, unlike the stripped copy used on the
    // full path.
    auto part = assemble_guitar_part(song, sources, occurrences, AssemblyCheck::Verified);
    if (!part) return part;
    // Also true for an empty map, and a source without a performance counts as silent.
    const bool all_silent = std::ranges::all_of(sources, [](const auto& entry) {
        return !entry.second.performance || is_uncontrolled_contiguous_source(*entry.second.performance);
    });
    // Applies only when nothing at all was carried over. It comes before the resolve call, which
    // is given the part with whatever rests remain.
    if (part->sources.empty() && part->notes.empty() && all_silent) {
        std::erase_if(part->rests, [](const RestRange& r) { return r.kind == 3; });
    }
    auto resolved = resolve_guitar_controls(song, *part);
    if (!resolved) return std::unexpected(resolved.error());
    part->instructions = std::move(*resolved);
    part->schema = chart_pulsed(*part) ? 3 : 2;
    part->admission.loops = loops;
    return proved(std::move(*part));
}

// Back-to-back occurrences of one source span become one, so the assembly never cuts between them.
std::expected<std::vector<SectionOccurrence>, GuitarError> merged_occurrences(
    const sequencer::Song& song, const CanonicalGuitarSourceMap& sources,
    std::span<const SectionOccurrence> occurrences) {
    std::vector<SectionOccurrence> merged;
    // Holds the end of the previous occurrence, so the list must begin at tick 0 and have neither
    // gaps nor overlaps.
    std::uint64_t expected_start = 0;
    for (const SectionOccurrence& o : occurrences) {
        const auto found = sources.find(o.source_key);
        // The lookup comes first because the shape test needs the window of the source.
        if (found == sources.end()) return std::unexpected(composition("uncaptured controlled guitar segment source"));
        const CanonicalGuitarSource& canonical = found->second;
        // Both start-before-end tests precede the length comparison, so the unsigned subtractions
        // cannot wrap. After an occurrence ending at 400, one that plays source 0..400 at 400..800
        // fits, while the same one at 401..801 fails.
        const bool shaped = !o.source_key.empty() && o.source_key.size() <= max_key_bytes &&
                            o.performance_start == expected_start && o.performance_start < o.performance_end &&
                            o.performance_end <= song.length_ticks && o.source_start < o.source_end &&
                            o.source_start >= canonical.start && o.source_end <= canonical.end &&
                            o.performance_end - o.performance_start == o.source_end - o.source_start;
        if (!shaped) {
            return std::unexpected(composition(
                "controlled fragments must each preserve their bounded equal-length source/output mapping"));
        }
        expected_start = o.performance_end;
        if (!merged.empty()) {
            SectionOccurrence& last = merged.back();
            // Fragments 0..500 and 500..800 of one key become 0..800 and keep the other fields of
            // the first. Two plays of a whole verse stay apart, because the second starts again at
            // 0 and not at last.source_end.
            if (last.source_key == o.source_key && o.source_start == last.source_end &&
                o.performance_start == last.performance_end) {
                last.source_end = o.source_end;
                last.performance_end = o.performance_end;
                continue;
            }
        }
        merged.push_back(o);
    }
    return merged;
}

}  // namespace

std::expected<GuitarPerformance, GuitarError> compose_controlled_guitar(const sequencer::Song& song,
                                                                        const CanonicalGuitarSourceMap& sources,
                                                                        std::span<const SectionOccurrence> occurrences,
                                                                        std::uint8_t loops, TemplateFallback fallback) {
    if (auto capacity = check_guitar_input_capacity(song); !capacity) return std::unexpected(capacity.error());
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarError{GuitarError::SongInput{to_string(valid.error())}});
    }
    // Has to come before the rests-only test, which would also hold for a song with no comping at
    // all.
    if (std::ranges::none_of(song.playback_instructions, is_comping)) {
        return assemble_guitar_part(song, sources, occurrences, AssemblyCheck::Verified);
    }
    // Instructions for other targets are ignored, and a single comping instruction of another kind
    // sends the song down the full path. The fallback is not used in this branch or the one above.
    if (std::ranges::all_of(song.playback_instructions,
                            [](const auto& i) { return !is_comping(i) || instruction_kind(i) == 3; })) {
        return compose_rested(song, sources, occurrences, loops);
    }

    if (sources.size() > max_map_entries || occurrences.size() > max_occurrences) {
        return std::unexpected(GuitarError{GuitarError::BoundedPreparation{"controlled source/occurrence capacity"}});
    }
    for (const auto& [key, source] : sources) {
        if (!source.performance) continue;
        const GuitarPerformance& p = *source.performance;
        // Schema 2 never passes, and schema 3 passes only while its instructions are empty.
        const bool ordinary = (p.schema == 1 || (p.schema == 3 && p.instructions.empty())) && p.policy_revision == 2;
        if (!ordinary) {
            return std::unexpected(GuitarError{GuitarError::Control{
                "performed guitar controls require ordinary captured catalog sources; standalone controlled scores and "
                "legacy locks are not reinterpreted"}});
        }
    }
    // The copy loses its comping but keeps instructions for other targets. The original is still
    // needed below, because the controls are resolved from it.
    sequencer::Song uncontrolled = song;
    std::erase_if(uncontrolled.playback_instructions, is_comping);
    const auto merged = merged_occurrences(song, sources, occurrences);
    if (!merged) return std::unexpected(merged.error());
    // Verification can wait, because this part is only material for the new one, which is proved
    // at the end.
    const auto assembled = assemble_guitar_part(uncontrolled, sources, *merged, AssemblyCheck::Unverified);
    if (!assembled) return assembled;
    auto controls = resolve_guitar_controls(song, *assembled);
    if (!controls) return std::unexpected(controls.error());
    auto cut = build_controlled_spans(*assembled, *controls);
    if (!cut) return std::unexpected(cut.error());

    GuitarPerformance part;
    part.meter_points = assembled->meter_points;
    part.length_ticks = assembled->length_ticks;
    part.tempo_bpm = assembled->tempo_bpm;
    part.numerator = assembled->numerator;
    part.denominator = assembled->denominator;
    part.ticks_per_quarter = assembled->ticks_per_quarter;
    // The controls may be moved away only now that build_controlled_spans has read them.
    part.instructions = std::move(*controls);
    part.sources = std::move(cut->sources);
    part.spans = std::move(cut->spans);
    part.rests = std::move(cut->rests);
    // Reads part.sources, so it has to follow the move of the cut sources.
    part.schema = chart_pulsed(part) ? 3 : 2;
    part.policy_revision = 2;
    part.admission.omissions = assembled->admission.omissions;
    part.admission.policy_revision = 2;
    part.admission.planning_tempo = song.tempo;
    part.admission.loops = loops;
    // Completes the part through a reference and returns only success or an error. It receives the
    // caller's occurrences and not the merged list, along with the assembled part, whose fields
    // were copied above and so are still intact.
    if (auto gestures =
            compose_controlled_gestures(*assembled, cut->span_origins, part, sources, occurrences, fallback);
        !gestures) {
        return std::unexpected(gestures.error());
    }
    return proved(std::move(part));
}

}  // namespace tarvel::arranger
