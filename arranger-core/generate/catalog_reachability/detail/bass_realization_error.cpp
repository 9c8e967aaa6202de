/*
 * Builds the display text of a bass realisation failure. std::visit passes the active alternative
 * to the text_of overload for its type, so an alternative added to the variant without an overload
 * does not compile.
 */
#include "arranger-core/generate/catalog_reachability/bass_realization_error.hpp"

#include <fmt/format.h>

namespace tarvel::arranger {

namespace {

using E = BassRealizationError;

std::string text_of(const E::MixedFingerPick&) {
    return "finger bass mixes sampled finger and pick attacks; an explicit technique-change policy "
           "is required";
}
std::string text_of(const E::ReferenceChangesScore& e) {
    return fmt::format("maximum-tempo bass reference changes the written score at input event {}", e.index);
}
std::string text_of(const E::RealizationRemovesNote&) {
    return "active-tempo realization would remove an already selected maximum-tempo note";
}
// The byte retry_outcome prints as a number: an approach from event 4 to 5 solved as 3 semitones
// on the third planning attempt ends "proposed interval is 3; exact-register retry: 3".
std::string text_of(const E::ContourInterval& e) {
    return fmt::format(
        "catalog bass contour {}->{} must retain {}, proposed interval is {}; exact-register "
        "retry: {}",
        e.from, e.to, e.required, e.proposed, e.retry_outcome);
}
// The nested fretboard error supplies the tail; pick_permission shows as a digit, 1 for a picked
// line.
std::string text_of(const E::CatalogUnreachable& e) {
    return fmt::format("catalog {} bass ({}) is not reachable: {}", bass_technique_name(e.technique), e.pick_permission,
                       to_string(e.error));
}

}  // namespace

std::string format_bass_realization_error(const BassRealizationError& error) {
    return std::visit([](const auto& variant) { return text_of(variant); }, error.value);
}

std::string to_string(const BassRealizationError& error) { return format_bass_realization_error(error); }

}  // namespace tarvel::arranger
