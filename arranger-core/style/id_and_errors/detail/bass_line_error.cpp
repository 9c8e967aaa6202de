/*
 * Words bass-line failures for display and maps chord-symbol failures onto them. The two steps
 * chain: conversion stores the bare chord text, and to_string puts the prefix on later, so adding
 * a prefix during conversion would print it twice. Both functions depend on nothing but the error
 * passed in.
 */
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"

#include <fmt/format.h>

namespace tarvel::arranger {

std::string to_string(const BassLineError& error) {
    using Kind = BassLineError::Kind;
    switch (error.kind) {
        case Kind::InvalidTiming:
            return "invalid bass timing";
        case Kind::InvalidRoot:
            return fmt::format("invalid root: {}", error.text);
        case Kind::InvalidChordName:
            return fmt::format("invalid chord name: {}", error.text);
        case Kind::UnsupportedQuality:
            return fmt::format("unsupported chord quality: {}", error.text);
        case Kind::InvalidDegree:
            return fmt::format("invalid degree: {}", error.text);
        case Kind::NoPosition:
            return "no bass position found";
        case Kind::NoEvents:
            return "no bass line events generated";
    }
    // Every enumerator returns above, so this is reached only when kind holds a value outside the
    // enum.
    return "invalid bass timing";
}

BassLineError bass_error_from_harmony_error(const harmony::HarmonyError& error) {
    using H = harmony::HarmonyError::Kind;
    using Kind = BassLineError::Kind;
    switch (error.kind) {
        case H::InvalidRoot:
            return {Kind::InvalidRoot, error.text};
        case H::InvalidChordName:
            return {Kind::InvalidChordName, error.text};
        case H::UnsupportedChordQuality:
            return {Kind::UnsupportedQuality, error.text};
        case H::InvalidDegree:
            return {Kind::InvalidDegree, error.text};
        // The harmony kind is lost here, so its whole display text is kept in place of the bare
        // text. The later display is then "invalid degree: " followed by the complete harmony
        // message.
        default:
            return {Kind::InvalidDegree, harmony::to_string(error)};
    }
}

}  // namespace tarvel::arranger
