#pragma once
// Standard MIDI Files of format 1 from an export request: a conductor track named "Tempo" and one
// track per part track. The request is validated against the format's limits and our size bounds
// before a byte is produced, so a failure never leaves a partial file.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::midi {

struct SmfNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
};

struct SmfTrack {
    std::string name;
    std::vector<SmfNote> notes;
    bool has_program = false;
    std::uint8_t program = 0;
    std::uint8_t channel = 0;
};

struct SmfControl {
    std::uint64_t track = 0;
    std::uint64_t tick = 0;
    std::uint8_t controller = 0;
    std::uint8_t value = 0;
};

struct SmfTempoChange {
    std::uint64_t tick = 0;
    std::uint32_t tempo = 0;  // microseconds per quarter note
};

struct SmfTempoMap {
    std::vector<SmfTempoChange> changes;
    std::optional<std::uint8_t> opening_numerator;
    std::uint8_t opening_denominator = 4;
};

struct SmfMeterChange {
    std::uint64_t tick = 0;
    std::uint8_t numerator = 0;
    std::uint8_t denominator = 0;
};

struct SmfExport {
    std::uint64_t length = 0;  // ticks; every track ends here
    std::uint32_t tempo = 0;   // microseconds per quarter note, when the map has no changes
    std::int16_t ticks_per_quarter = 0;
    std::vector<SmfTrack> tracks;
    std::vector<SmfControl> controls;
    SmfTempoMap tempo_map;
    std::vector<SmfMeterChange> meter_changes;
};

struct SmfError {
    enum class Kind : std::uint8_t { invalid_request, size_bounds, encoding_failed };
    Kind kind = Kind::invalid_request;
    std::string text;

    std::string display() const;
    bool operator==(const SmfError&) const = default;
};

// The checks in order; the first failure decides.
std::expected<void, SmfError> validate_smf_export(const SmfExport& request);

// The file's bytes, or the first failing check. Events at one tick: note offs, then controllers,
// then note ons; deltas beyond four variable-length bytes are bridged by empty text events.
std::expected<std::vector<std::uint8_t>, SmfError> encode_smf(SmfExport request);

}  // namespace tarvel::midi
