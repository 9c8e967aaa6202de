/*
 * Turns a FretboardError into readable text. to_string visits the variant held in the error, and
 * overload resolution picks the text_of for that alternative, which fills in the event index, tick
 * or names it carries.
 */
#include "arranger-core/playability/fretboard/fretboard_error.hpp"

#include <fmt/format.h>

namespace tarvel::arranger {

namespace {

using E = FretboardError;

std::string text_of(const E::InvalidOptions& e) { return fmt::format("invalid fretboard policy: {}", e.text); }
std::string text_of(const E::InvalidTimeline& e) { return fmt::format("invalid fretboard timeline: {}", e.text); }
std::string text_of(const E::TooManyEvents&) {
    return fmt::format("fretboard input exceeds {} events", max_fretboard_events);
}
std::string text_of(const E::UnsupportedPitch& e) {
    return fmt::format("bass event {} must be a pitched note in MIDI range 28..=55", e.index);
}
std::string text_of(const E::UnsupportedArticulation& e) {
    return fmt::format("bass event {} uses unsupported articulation {} for {}", e.index,
                       bass_articulation_name(e.articulation), plucking_mode_name(e.mode));
}
std::string text_of(const E::RequiredNoteUnreachable& e) {
    return fmt::format("required bass event {} at tick {} has no reachable fingering under this policy", e.index,
                       e.start_tick);
}

}  // namespace

// A value other than AlternatePick reads as Fingerstyle.
std::string_view plucking_mode_name(PluckingMode mode) {
    return mode == PluckingMode::AlternatePick ? "AlternatePick" : "Fingerstyle";
}

std::string to_string(const FretboardError& error) {
    // The lambda is instantiated for each alternative of the variant, so adding one without a
    // text_of overload breaks the build instead of failing at run time.
    return std::visit([](const auto& variant) { return text_of(variant); }, error.value);
}

}  // namespace tarvel::arranger
