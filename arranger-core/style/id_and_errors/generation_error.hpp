#pragma once
// The one error type of the generation engine and of the parts that run it (options, style
// resolution, adapters, rhythm controls). Its display is what the user finally reads; callers that
// return plain text render it with format_generation_error and embed the text unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "arranger-core/style/id_and_errors/bass_line_error.hpp"
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"

namespace tarvel::arranger {

// A failure of the drum generator.
struct DrumGenerationError {
    enum class Kind : std::uint8_t { InvalidTiming, NoEvents, InvalidInput };
    Kind kind = Kind::InvalidTiming;
    std::string message;  // InvalidInput only

    bool operator==(const DrumGenerationError&) const = default;
};

// "invalid drum timing", "no drum events generated", "invalid drum input: {}".
[[nodiscard]] std::string format_drum_generation_error(const DrumGenerationError& error);
[[nodiscard]] std::string to_string(const DrumGenerationError& error);

// One generation failure; each alternative owns its payload and names its display text.
struct GenerationError {
    // "invalid song model: {}"
    struct InvalidSong {
        std::string message;
        bool operator==(const InvalidSong&) const = default;
    };
    // "invalid chord: {}"
    struct InvalidChord {
        std::string message;
        bool operator==(const InvalidChord&) const = default;
    };
    // "invalid generation options: {}"
    struct InvalidOptions {
        std::string message;
        bool operator==(const InvalidOptions&) const = default;
    };
    // "locked accompaniment is incompatible: {}"
    struct LockedIncompatible {
        std::string message;
        bool operator==(const LockedIncompatible&) const = default;
    };
    // The style error's own display, no prefix.
    struct Style {
        StyleRegistryError error;
        bool operator==(const Style&) const = default;
    };
    // The bass-line error's own display, no prefix.
    struct Bass {
        BassLineError error;
        bool operator==(const Bass&) const = default;
    };
    // The drum error's own display, no prefix.
    struct Drums {
        DrumGenerationError error;
        bool operator==(const Drums&) const = default;
    };

    using Variant = std::variant<InvalidSong, InvalidChord, InvalidOptions, LockedIncompatible, Style, Bass, Drums>;
    Variant value;

    bool operator==(const GenerationError&) const = default;
};

// `InvalidOptions` holding an owned copy of `text`.
[[nodiscard]] GenerationError message_error(std::string_view text);

// The display text of a generation error.
[[nodiscard]] std::string format_generation_error(const GenerationError& error);
[[nodiscard]] std::string to_string(const GenerationError& error);

}  // namespace tarvel::arranger
