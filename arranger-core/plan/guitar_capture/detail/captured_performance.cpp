/*
 * Proves a stored guitar performance by composing it again from its captures and comparing the
 * two. Validation comes first, then the captures become canonical sources, and the stored kind,
 * flag and instructions choose how to compose. Any failure is returned as text.
 */
#include "arranger-core/plan/guitar_capture/captured_performance.hpp"

#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"
#include "arranger-core/strum/compose/controls/controlled_guitar.hpp"

namespace tarvel::arranger {
namespace {

// The road that composed the stored part: controlled composition for played controls (with the
// template fallback when it was used, and for a chart-clock part that carries controls), else
// assembly.
std::expected<GuitarPerformance, GuitarError> compose_again(const CapturedGuitarSource& source,
                                                            const sequencer::Song& song,
                                                            const CanonicalGuitarSourceMap& sources) {
    // The loop count comes from the stored part, so controlled composition repeats under the same
    // setting.
    const std::uint8_t loops = source.performance.admission.loops;
    if (source.template_fallback == 1) {
        return compose_controlled_guitar(song, sources, source.occurrences, loops, TemplateFallback::Strike);
    }
    // A chart-clock part without instructions stayed silent, so it falls through to plain
    // assembly.
    const bool controlled =
        source.capture_kind == guitar_capture_kind::controlled ||
        (source.capture_kind == guitar_capture_kind::chart_clock && !source.performance.instructions.empty());
    if (controlled) {
        return compose_controlled_guitar(song, sources, source.occurrences, loops, TemplateFallback::Refuse);
    }
    return assemble_guitar_part(song, sources, source.occurrences, AssemblyCheck::Verified);
}

}  // namespace

std::expected<void, std::string> verify_captured_guitar_performance(const CapturedGuitarSource& source,
                                                                    const sequencer::Song& performed_song) {
    // The choice of road below reads the kind and flag, so their consistency has to be settled
    // before composing.
    if (auto valid = validate_captured_guitar_source(source); !valid) return valid;
    const auto sources = canonical_sources_from_captures(source.captures);
    auto composed = compose_again(source, performed_song, sources);
    if (!composed) return std::unexpected(to_string(composed.error()));
    // Composing without error is not enough: the records must also equal the stored ones.
    if (!guitar_records_equal(*composed, source.performance)) {
        return std::unexpected(std::string("captured guitar performance differs from its canonical sources"));
    }
    return {};
}

}  // namespace tarvel::arranger
