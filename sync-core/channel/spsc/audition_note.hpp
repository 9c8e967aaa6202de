#pragma once
// One auditioned note as it travels from the UI thread to the audio thread: a 6-byte plain record,
// so the ring copies it without allocating.

#include <cstdint>

namespace tarvel::sync {

struct AuditionNote {
    std::uint16_t duration_ms = 0;  // 25..=2500
    std::uint8_t key = 0;           // MIDI key
    std::uint8_t string = 0;        // string index for bass and guitar; ignored for keys and drums
    std::int8_t velocity = 0;       // 1..=127
    std::uint8_t spare = 0;
    bool operator==(const AuditionNote&) const = default;
};
static_assert(sizeof(AuditionNote) == 6);

// True when the note is one the part's instrument can sound: a sane length and velocity, and a key
// (and string) inside the instrument's range. Anything else is refused before it reaches the ring.
// `part` is the part role's byte: 0 keys, 1 bass, 2 drums, 3 guitar.
bool check_audition_note(const AuditionNote& note, std::uint8_t part);

}  // namespace tarvel::sync
