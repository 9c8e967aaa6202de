/*
 * Turns an export request into the bytes of a format 1 MIDI file. encode_smf validates the request
 * and its tempo map first, and the track builders rely on those checks instead of repeating them.
 * A conductor track with tempo and meter comes first, then one track for each source track, with
 * events sorted by tick before they are pushed. Failures come back as an SmfError, whose display
 * gives the readable text.
 */
#include "midi-core/smf_export.hpp"

#include <algorithm>
#include <bit>

#include "midi-core/detail/smf_writer.hpp"

namespace tarvel::midi {
namespace {

constexpr std::size_t max_tracks = 128;
constexpr std::size_t max_notes = 262'144;
constexpr std::size_t max_controls = 262'144;
constexpr std::size_t max_name_bytes = 1024;
// Exclusive bound: a length of 2^32 is refused, so the note, controller and tempo ticks, which may
// not pass the length, fit in 32 bits.
constexpr std::uint64_t max_length = 1ull << 32;
// A tempo event stores microseconds per quarter note in three bytes.
constexpr std::uint32_t max_tempo = 0xFF'FFFF;

SmfError invalid(std::string text) { return {SmfError::Kind::invalid_request, std::move(text)}; }
SmfError too_large() { return {SmfError::Kind::size_bounds, {}}; }

bool valid_tempo(std::uint32_t tempo) { return tempo >= 1 && tempo <= max_tempo; }

// A time signature's denominator is written as its power of two.
std::optional<std::uint8_t> denominator_exponent(std::uint8_t denominator) {
    // Zero has no single bit either, so it is refused along with values such as 6. A denominator
    // of 8 gives 3.
    if (!std::has_single_bit(denominator)) return std::nullopt;
    return static_cast<std::uint8_t>(std::countr_zero(denominator));
}

struct TimedEvent {
    std::uint64_t tick;
    std::uint8_t order;  // at one tick: note off 0, controller 1, note on 2; tempo before meter
    TrackEvent event;
};

// The file stores the distance from one event to the next, so events must be pushed in ascending
// ticks. The stable sort keeps insertion order where tick and order are both equal, which makes
// the output repeatable.
void append_timed(TrackBuilder& track, std::vector<TimedEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    for (const TimedEvent& timed : events) track.push(timed.tick, timed.event);
}

TrackBuilder conductor_track(const SmfExport& request) {
    TrackBuilder track;
    track.push(0, TrackEvent::track_name("Tempo"));
    const auto& changes = request.tempo_map.changes;
    // A tempo map overrides request.tempo. check_tempo_map has made sure that its first change
    // sits at tick 0, so it can be written here directly.
    track.push(0, TrackEvent::tempo(changes.empty() ? request.tempo : changes.front().tempo));
    const auto& map = request.tempo_map;
    // An opening meter that cannot be written is left out without an error. Readers of a MIDI file
    // assume 4/4 when no time signature is given.
    if (map.opening_numerator && *map.opening_numerator >= 1) {
        if (auto exponent = denominator_exponent(map.opening_denominator)) {
            track.push(0, TrackEvent::time_signature(*map.opening_numerator, *exponent));
        }
    }
    std::vector<TimedEvent> later;
    // Starts at 1 because the first change is already written at tick 0.
    for (std::size_t i = 1; i < changes.size(); ++i) {
        later.push_back({changes[i].tick, 0, TrackEvent::tempo(changes[i].tempo)});
    }
    for (const SmfMeterChange& meter : request.meter_changes) {
        auto exponent = denominator_exponent(meter.denominator);
        // Unwritable meters are skipped, not reported, as with the opening one.
        if (meter.numerator == 0 || !exponent) continue;
        later.push_back({meter.tick, 1, TrackEvent::time_signature(meter.numerator, *exponent)});
    }
    append_timed(track, later);
    track.end(request.length);
    return track;
}

TrackBuilder part_track(const SmfTrack& source, const std::vector<const SmfControl*>& controls, std::uint64_t length) {
    TrackBuilder track;
    track.push(0, TrackEvent::track_name(source.name));
    // Pushed ahead of the sorted events, so the program is set before a note that starts at tick
    // 0.
    if (source.has_program) track.push(0, TrackEvent::program_change(source.channel, source.program));
    std::vector<TimedEvent> timed;
    timed.reserve(source.notes.size() * 2 + controls.size());
    for (const SmfNote& note : source.notes) {
        // Notes 0-480 and 480-960 on one pitch meet at tick 480. The off has order 0 and the on
        // has order 2, so the first note ends before the second starts. The other way round, the
        // off would cut the new note.
        timed.push_back({note.start, 2, TrackEvent::note_on(source.channel, note.pitch, note.velocity)});
        timed.push_back({note.end, 0, TrackEvent::note_off(source.channel, note.pitch)});
    }
    for (const SmfControl* control : controls) {
        // A control names a track, not a channel, so it is sent on its track's channel.
        timed.push_back(
            {control->tick, 1, TrackEvent::controller(source.channel, control->controller, control->value)});
    }
    append_timed(track, timed);
    // The end lies at the request's length, not at the last event, so silence after the final note
    // is kept.
    track.end(length);
    return track;
}

// An empty map passes, and request.tempo then holds for the whole file. A change exactly at the
// length is still accepted.
std::expected<void, SmfError> check_tempo_map(const SmfExport& request) {
    const auto& changes = request.tempo_map.changes;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (!valid_tempo(changes[i].tempo)) return std::unexpected(invalid("tempo outside 1..=0xffffff"));
        if (changes[i].tick > request.length) {
            return std::unexpected(invalid("a tempo change lies past the end of the file"));
        }
        // Equal ticks are refused too, so a tick has at most one tempo.
        if (i > 0 && changes[i].tick <= changes[i - 1].tick) {
            return std::unexpected(invalid("a tempo map is not in tick order"));
        }
    }
    if (!changes.empty() && changes.front().tick != 0) {
        return std::unexpected(invalid("a tempo map opens at the first tick"));
    }
    return {};
}

}  // namespace

std::string SmfError::display() const {
    switch (kind) {
        case Kind::invalid_request:
            return "invalid SMF export: " + text;
        case Kind::size_bounds:
            return "SMF export exceeds its supported size bounds";
        case Kind::encoding_failed:
            return "SMF encoding failed: " + text;
    }
    return text;
}

// The first failed check decides the error: tempo and PPQ, then sizes, then tracks in order, then
// controls. The tempo map is not covered here; encode_smf checks it separately.
std::expected<void, SmfError> validate_smf_export(const SmfExport& request) {
    if (request.ticks_per_quarter < 1 || !valid_tempo(request.tempo)) {
        return std::unexpected(invalid("tempo or PPQ outside SMF bounds"));
    }
    if (request.tracks.empty() || request.tracks.size() > max_tracks || request.length >= max_length ||
        request.controls.size() > max_controls) {
        return std::unexpected(too_large());
    }
    std::size_t notes = 0;
    for (const SmfTrack& track : request.tracks) {
        notes += track.notes.size();
        // The note limit holds for the sum over the tracks, and is tested before this track's
        // notes are walked.
        if (notes > max_notes || track.name.size() > max_name_bytes) return std::unexpected(too_large());
        if (track.channel > 15 || (track.has_program && track.program > 127)) {
            return std::unexpected(invalid("channel or program outside MIDI bounds"));
        }
        for (const SmfNote& note : track.notes) {
            // The start needs no check against the length, since it lies below an end that has
            // one. Velocity 0 is refused because MIDI reads a note-on with velocity 0 as a
            // note-off.
            if (note.start >= note.end || note.end > request.length || note.pitch > 127 || note.velocity < 1 ||
                note.velocity > 127) {
                return std::unexpected(invalid("invalid note pitch, velocity or tick interval"));
            }
        }
    }
    for (const SmfControl& control : request.controls) {
        // encode_smf uses control.track as an index without a further check, so this bound must
        // stay.
        if (control.track >= request.tracks.size() || control.tick > request.length || control.controller > 127 ||
            control.value > 127) {
            return std::unexpected(invalid("invalid control track, tick, controller or value"));
        }
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, SmfError> encode_smf(SmfExport request) {
    if (auto valid = validate_smf_export(request); !valid) return std::unexpected(valid.error());
    if (auto map = check_tempo_map(request); !map) return std::unexpected(map.error());
    // Groups the controls in one pass and keeps their request order. The pointers refer into
    // request.controls, which must not change until the tracks are built.
    std::vector<std::vector<const SmfControl*>> controls_by_track(request.tracks.size());
    for (const SmfControl& control : request.controls) controls_by_track[control.track].push_back(&control);

    std::vector<TrackBuilder> tracks;
    tracks.reserve(request.tracks.size() + 1);
    // Must come first: in a format 1 file the tempo map belongs to the first track.
    tracks.push_back(conductor_track(request));
    for (std::size_t i = 0; i < request.tracks.size(); ++i) {
        tracks.push_back(part_track(request.tracks[i], controls_by_track[i], request.length));
    }
    auto bytes = write_smf_format1(static_cast<std::uint16_t>(request.ticks_per_quarter), tracks);
    if (!bytes) return std::unexpected(SmfError{SmfError::Kind::encoding_failed, bytes.error()});
    return std::move(*bytes);
}

}  // namespace tarvel::midi
