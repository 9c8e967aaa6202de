#pragma once
// The one error type of the strum planner. Every planner operation returns its result or a
// GuitarError; its display text is what the band composer and the part scoring show the user.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarvel::arranger {

// A planner failure, one alternative per kind of fault. Fixed texts (Options, Control,
// BoundedPreparation and the message of Style) are string literals of the program; every other text
// is owned by the error.
struct GuitarError {
    // "guitar options: {}": a setup or configuration outside its declared bounds.
    struct Options {
        std::string_view message;
        bool operator==(const Options&) const = default;
    };
    // "guitar song: {}": the song cannot be read by the planner.
    struct SongInput {
        std::string text;
        bool operator==(const SongInput&) const = default;
    };
    // "guitar style {}: {}": the planner does not play this style.
    struct Style {
        std::string style_id;
        std::string_view message;
        bool operator==(const Style&) const = default;
    };
    // "guitar currently supports phase-aware 4/4; encountered {}/{}".
    struct Meter {
        std::uint8_t numerator = 4;
        std::uint8_t denominator = 4;
        bool operator==(const Meter&) const = default;
    };
    // "guitar control: {}": a played guitar control that cannot be honoured.
    struct Control {
        std::string_view message;
        bool operator==(const Control&) const = default;
    };
    // A controlled source span without its captured chord-entry template (fixed text, no payload).
    struct ChordTemplate {
        bool operator==(const ChordTemplate&) const = default;
    };
    // "guitar chord {} ({}): {}": no playable voicing for one chord event.
    struct ChordVoicing {
        std::string chord_id;
        std::string symbol;
        std::string message;
        bool operator==(const ChordVoicing&) const = default;
    };
    // "guitar bounded preparation: {}": a planning budget or capacity ran out.
    struct BoundedPreparation {
        std::string_view message;
        bool operator==(const BoundedPreparation&) const = default;
    };
    // "guitar physical witness at tick {}: {}": the tick comes first in the text.
    struct PhysicalWitness {
        std::string message;
        std::uint64_t tick = 0;
        bool operator==(const PhysicalWitness&) const = default;
    };
    // "guitar performance: {}".
    struct Performance {
        std::string text;
        bool operator==(const Performance&) const = default;
    };
    // "guitar source composition: {}".
    struct Composition {
        std::string text;
        bool operator==(const Composition&) const = default;
    };

    using Variant = std::variant<Options, SongInput, Style, Meter, Control, ChordTemplate, ChordVoicing,
                                 BoundedPreparation, PhysicalWitness, Performance, Composition>;
    Variant value;

    bool operator==(const GuitarError&) const = default;
};

// The display text of a guitar error, exactly as the user reads it.
[[nodiscard]] std::string to_string(const GuitarError& error);

// The planner's name for the display text; the same text as to_string.
[[nodiscard]] std::string format_guitar_error(const GuitarError& error);

// A `Performance` error with an owned copy of `text`.
[[nodiscard]] GuitarError guitar_performance_error(std::string_view text);

// A `Composition` error with an owned copy of `text`.
[[nodiscard]] GuitarError guitar_source_composition_error(std::string_view text);

// A `Style` error for the style `style_id`; `message` must be a fixed text of the program.
[[nodiscard]] GuitarError style_admission_error(std::string_view style_id, std::string_view message);

}  // namespace tarvel::arranger
