#pragma once
// The byte form of a Standard MIDI File: track events with variable-length delta times, written
// without running status (every channel message carries its status byte), chunked into MThd and
// MTrk. Deltas longer than four variable-length bytes are bridged by empty text events.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::midi {

// One event's bytes after its delta time: up to eight bytes held here, then, for names and texts,
// the caller's text (which must outlive the event). Small and copyable, so that sorting a track's
// hundreds of thousands of events allocates nothing per event.
struct TrackEvent {
    std::array<std::uint8_t, 8> head{};
    std::uint8_t head_size = 0;
    std::string_view payload;

    static TrackEvent track_name(std::string_view name);
    static TrackEvent text(std::string_view text);
    static TrackEvent tempo(std::uint32_t microseconds_per_quarter);
    static TrackEvent time_signature(std::uint8_t numerator, std::uint8_t denominator_exponent);
    static TrackEvent note_on(std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity);
    static TrackEvent note_off(std::uint8_t channel, std::uint8_t pitch);
    static TrackEvent controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value);
    static TrackEvent program_change(std::uint8_t channel, std::uint8_t program);
};

// The largest delta a four-byte variable-length quantity holds.
inline constexpr std::uint64_t max_delta = 0x0FFF'FFFF;

// A track's event bytes, appended in tick order from tick 0.
class TrackBuilder {
public:
    void push(std::uint64_t tick, const TrackEvent& event);
    // End of track at `tick`.
    void end(std::uint64_t tick);
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void push_delta(std::uint64_t delta);
    void append(const TrackEvent& event);
    std::vector<std::uint8_t> bytes_;
    std::uint64_t previous_tick_ = 0;
};

// MThd (format 1, the track count, the metrical division) followed by one MTrk per track.
std::expected<std::vector<std::uint8_t>, std::string> write_smf_format1(std::uint16_t division,
                                                                        std::span<const TrackBuilder> tracks);

}  // namespace tarvel::midi
