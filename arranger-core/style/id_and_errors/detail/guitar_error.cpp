/*
 * Words guitar failures for display and builds three of them from text. One function object holds
 * a call operator for each alternative, and visiting the error's variant picks the matching one.
 * The builders take views, and what they turn into std::string is the error's own copy.
 */
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

#include <fmt/format.h>

namespace tarvel::arranger {

namespace {

// The visitor for GuitarError. An alternative that no operator here accepts stops the std::visit
// call below from compiling, so new alternatives need their text added here.
struct DisplayText {
    std::string operator()(const GuitarError::Options& e) const { return fmt::format("guitar options: {}", e.message); }
    std::string operator()(const GuitarError::SongInput& e) const { return fmt::format("guitar song: {}", e.text); }
    std::string operator()(const GuitarError::Style& e) const {
        return fmt::format("guitar style {}: {}", e.style_id, e.message);
    }
    // Shows the meter that was met: numerator 3 and denominator 4 end the text with "encountered
    // 3/4".
    std::string operator()(const GuitarError::Meter& e) const {
        return fmt::format("guitar currently supports phase-aware 4/4; encountered {}/{}", e.numerator, e.denominator);
    }
    std::string operator()(const GuitarError::Control& e) const { return fmt::format("guitar control: {}", e.message); }
    // The text is fixed, so the argument stays unnamed. It opens with the same prefix as
    // Composition, so the prefix alone does not tell the two apart.
    std::string operator()(const GuitarError::ChordTemplate&) const {
        return "guitar source composition: controlled source span lacks its complete captured "
               "chord-entry template";
    }
    std::string operator()(const GuitarError::ChordVoicing& e) const {
        return fmt::format("guitar chord {} ({}): {}", e.chord_id, e.symbol, e.message);
    }
    std::string operator()(const GuitarError::BoundedPreparation& e) const {
        return fmt::format("guitar bounded preparation: {}", e.message);
    }
    // The tick is printed before the message, although the tests initialise the message first.
    std::string operator()(const GuitarError::PhysicalWitness& e) const {
        return fmt::format("guitar physical witness at tick {}: {}", e.tick, e.message);
    }
    std::string operator()(const GuitarError::Performance& e) const {
        return fmt::format("guitar performance: {}", e.text);
    }
    std::string operator()(const GuitarError::Composition& e) const {
        return fmt::format("guitar source composition: {}", e.text);
    }
};

}  // namespace

std::string to_string(const GuitarError& error) { return std::visit(DisplayText{}, error.value); }

// A second name for to_string; both return the same text.
std::string format_guitar_error(const GuitarError& error) { return to_string(error); }

// Copies the view into the error, so the caller may reuse or free its buffer once this returns.
GuitarError guitar_performance_error(std::string_view text) {
    return GuitarError{GuitarError::Performance{std::string(text)}};
}

GuitarError guitar_source_composition_error(std::string_view text) {
    return GuitarError{GuitarError::Composition{std::string(text)}};
}

// Only the id is turned into an owned string here; message is passed on as the view it came in as.
GuitarError style_admission_error(std::string_view style_id, std::string_view message) {
    return GuitarError{GuitarError::Style{std::string(style_id), message}};
}

}  // namespace tarvel::arranger
