/*
 * Turns events into the bytes of a MIDI file in three steps. The TrackEvent factories encode an
 * event without its delta time; TrackBuilder::push writes the delta since the previous push and
 * copies the event behind it; write_smf_format1 wraps the finished buffers in chunks. Pushes must
 * come in non-decreasing tick order with end as the last one, because the writer copies each
 * buffer as it stands and adds no end-of-track event itself.
 */
#include "midi-core/detail/smf_writer.hpp"

#include <initializer_list>

namespace tarvel::midi {
namespace {

constexpr std::uint8_t meta = 0xFF;
constexpr std::uint8_t meta_text = 0x01;
constexpr std::uint8_t meta_track_name = 0x03;
constexpr std::uint8_t meta_end_of_track = 0x2F;
constexpr std::uint8_t meta_tempo = 0x51;
constexpr std::uint8_t meta_time_signature = 0x58;

// Splits the value into 7-bit groups, lowest first, then writes them highest first with the top
// bit set on all but the last. 200 gives groups 0x48 and 0x01 and is written as 81 48. The do loop
// runs at least once, so 0 still yields one byte.
void append_variable_length(std::vector<std::uint8_t>& out, std::uint64_t value) {
    // Ten groups of 7 bits cover a full 64-bit value.
    std::uint8_t groups[10];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Has no bounds check: an event may put at most eight bytes in its head. The longest fixed one
// here, the time signature, takes seven.
void put(TrackEvent& event, std::uint8_t byte) { event.head[event.head_size++] = byte; }

// A meta event whose data is the caller's text (names, texts).
TrackEvent meta_event(std::uint8_t type, std::string_view data) {
    TrackEvent event;
    put(event, meta);
    put(event, type);
    // The length goes into the head while the text stays a view, so the caller's string must live
    // until the event has been appended.
    std::vector<std::uint8_t> length;
    append_variable_length(length, data.size());
    for (std::uint8_t byte : length) put(event, byte);
    event.payload = data;
    return event;
}

// A meta event whose few data bytes fit in the head (tempo, time signature).
TrackEvent short_meta_event(std::uint8_t type, std::initializer_list<std::uint8_t> data) {
    TrackEvent event;
    put(event, meta);
    put(event, type);
    put(event, static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t byte : data) put(event, byte);
    return event;
}

// The channel is cut to its low four bits, so 0x90 with channel 9 gives 0x99. Data bytes are
// written unmasked and must be below 0x80, or a reader takes them for status bytes.
TrackEvent channel_message(std::uint8_t status, std::uint8_t channel, std::initializer_list<std::uint8_t> data) {
    TrackEvent event;
    put(event, static_cast<std::uint8_t>(status | (channel & 0x0F)));
    for (std::uint8_t byte : data) put(event, byte);
    return event;
}

}  // namespace

TrackEvent TrackEvent::track_name(std::string_view name) { return meta_event(meta_track_name, name); }
TrackEvent TrackEvent::text(std::string_view text) { return meta_event(meta_text, text); }

// Only the low 24 bits are written, high byte first: 500000 becomes 07 A1 20. A larger value than
// 0xFFFFFF would lose its top byte.
TrackEvent TrackEvent::tempo(std::uint32_t microseconds) {
    return short_meta_event(
        meta_tempo, {static_cast<std::uint8_t>(microseconds >> 16), static_cast<std::uint8_t>(microseconds >> 8),
                     static_cast<std::uint8_t>(microseconds)});
}

// The denominator is given as a power of two, so 6/8 is passed as 6 and 3.
TrackEvent TrackEvent::time_signature(std::uint8_t numerator, std::uint8_t denominator_exponent) {
    // 24 MIDI clocks per metronome click, 8 thirty-second notes per quarter note.
    return short_meta_event(meta_time_signature, {numerator, denominator_exponent, 24, 8});
}

TrackEvent TrackEvent::note_on(std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity) {
    return channel_message(0x90, channel, {pitch, velocity});
}
TrackEvent TrackEvent::note_off(std::uint8_t channel, std::uint8_t pitch) {
    return channel_message(0x80, channel, {pitch, 0});
}
TrackEvent TrackEvent::controller(std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
    return channel_message(0xB0, channel, {controller, value});
}
TrackEvent TrackEvent::program_change(std::uint8_t channel, std::uint8_t program) {
    return channel_message(0xC0, channel, {program});
}

void TrackBuilder::push_delta(std::uint64_t delta) {
    // The view points at a string literal, so this event can outlive every call.
    static const TrackEvent bridge = TrackEvent::text("");
    // Each round spends max_delta ticks on an empty text event, which keeps the sum of the deltas
    // exact. A delta of 0x10000000 becomes 0x0FFFFFFF, the bridge, then 1.
    while (delta > max_delta) {
        append_variable_length(bytes_, max_delta);
        append(bridge);
        delta -= max_delta;
    }
    append_variable_length(bytes_, delta);
}

void TrackBuilder::push(std::uint64_t tick, const TrackEvent& event) {
    // Unsigned subtraction: a tick below the previous one would wrap to a huge delta and a very
    // long run of bridges.
    push_delta(tick - previous_tick_);
    previous_tick_ = tick;
    append(event);
}

void TrackBuilder::append(const TrackEvent& event) {
    bytes_.insert(bytes_.end(), event.head.begin(), event.head.begin() + event.head_size);
    bytes_.insert(bytes_.end(), event.payload.begin(), event.payload.end());
}

void TrackBuilder::end(std::uint64_t tick) { push(tick, meta_event(meta_end_of_track, {})); }

std::expected<std::vector<std::uint8_t>, std::string> write_smf_format1(std::uint16_t division,
                                                                        std::span<const TrackBuilder> tracks) {
    if (tracks.size() > 0xFFFF) return std::unexpected(std::string("too many tracks for one file"));
    // The header chunk takes 14 bytes (tag 4, length 4, data 6) and each track adds an 8-byte
    // chunk header. Both limits are checked before any output is built.
    std::size_t total = 14;
    for (const TrackBuilder& track : tracks) {
        if (track.bytes().size() > 0xFFFF'FFFFu) return std::unexpected(std::string("a track exceeds 4 GiB"));
        total += 8 + track.bytes().size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    out.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(tracks.size()));
    // Division is big-endian like the other header fields: 480 is written as 01 E0.
    out.push_back(static_cast<std::uint8_t>(division >> 8));
    out.push_back(static_cast<std::uint8_t>(division));
    for (const TrackBuilder& track : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The cast loses nothing, because the first loop has rejected larger tracks.
        append_be32(out, static_cast<std::uint32_t>(track.bytes().size()));
        out.insert(out.end(), track.bytes().begin(), track.bytes().end());
    }
    return out;
}

}  // namespace tarvel::midi
