/*
 * Turns a prepared score into a Standard MIDI File in two steps: a plain request with tracks,
 * notes, controls and tempo, then its encoding to bytes. The part picks a row of a fixed table for
 * the track count, channels and program. Notes come from the score's events, while pedal and
 * sound-off controls come from its timeline. Keeping the request separate lets it be inspected
 * without decoding a file.
 */
#include "player-kit/export/midi_export.hpp"

#include <cmath>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::player_kit {
namespace {

// One row per part, found by the part's number, so the rows must stay in the order of the PartRole
// values. Track i uses channel first_channel + i, counted from 0: the drums' 9 is the channel
// General MIDI reserves for percussion.
struct PartTracks {
    std::uint8_t tracks;
    std::uint8_t first_channel;
    bool has_program;
    std::uint8_t program;
};

// By part: keys, bass, drums, guitar (one track per string, channels 1..6).
constexpr PartTracks part_tracks[] = {
    {1, 7, true, 0},
    {1, 0, true, 33},
    {1, 9, false, 0},
    {6, 1, true, 27},
};

// round(60,000,000 / bpm) clamped to 32 bits; a NaN tempo gives 0, which the encoder refuses.
std::uint32_t microseconds_per_quarter(float bpm) {
    // 106 bpm gives 566037.7, rounded to 566038. A tempo of 0 divides to infinity, not NaN, and so
    // goes to the clamp.
    const double tempo = 60'000'000.0 / static_cast<double>(bpm);
    if (std::isnan(tempo)) return 0;
    return base::round_saturating<std::uint32_t>(tempo);
}

// Gives the controller number for a timeline entry and puts its value in `value`: 64 is the
// sustain pedal, 127 down and 0 up, and 120 is All Sound Off. Note entries give nothing and leave
// `value` alone, since notes are taken from the events.
std::optional<std::uint8_t> controller_of(player::TimelineKind kind, std::uint8_t& value) {
    switch (kind) {
        case player::TimelineKind::pedal_down:
            value = 127;
            return 64;
        case player::TimelineKind::pedal_up:
            value = 0;
            return 64;
        case player::TimelineKind::all_sound_off:
            value = 0;
            return 120;
        case player::TimelineKind::note_start:
        case player::TimelineKind::note_end:
            break;
    }
    return std::nullopt;
}

}  // namespace

midi::SmfExport take_midi_request(const player::PreparedScore& score, std::string_view display_name) {
    // The score holds its part as a plain number, so it is checked before it indexes the table.
    if (score.part >= std::size(part_tracks)) base::invariant_failure(base::invariant_text::input_is_validated);
    const PartTracks& layout = part_tracks[score.part];
    const bool guitar = score.part == static_cast<std::uint8_t>(player::PartRole::Guitar);
    midi::SmfExport request;
    request.length = score.length_ticks;
    request.tempo = microseconds_per_quarter(score.tempo_bpm);
    request.ticks_per_quarter = static_cast<std::int16_t>(score.ticks_per_beat);
    for (std::uint8_t i = 0; i < layout.tracks; ++i) {
        midi::SmfTrack track;
        track.name = guitar ? std::string(display_name) + " " + std::to_string(i + 1) : std::string(display_name);
        track.has_program = layout.has_program;
        track.program = layout.program;
        track.channel = static_cast<std::uint8_t>(layout.first_channel + i);
        for (const player::NoteEvent& event : score.events) {
            // A guitar note goes to the track of its string, so that each string keeps its own
            // channel. A voice outside 0..5 matches no track. Other parts put every event in their
            // one track.
            if (guitar && event.voice != i) continue;
            track.notes.push_back({event.start, event.end, event.note, event.velocity});
        }
        request.tracks.push_back(std::move(track));
    }
    for (const player::TimelineEntry& entry : score.timeline) {
        std::uint8_t value = 0;
        if (auto controller = controller_of(entry.kind, value)) {
            // A pedal_down at tick 480 becomes controller 64 with value 127 at tick 480. Entries
            // keep the timeline's order.
            request.controls.push_back({0, entry.tick, *controller, value});
        }
    }
    return request;
}

// The encoder does the checking of tempo and resolution, and its error is returned as text.
std::expected<std::vector<std::uint8_t>, std::string> export_take_midi(const player::PreparedScore& score,
                                                                       std::string_view display_name) {
    auto bytes = midi::encode_smf(take_midi_request(score, display_name));
    if (!bytes) return std::unexpected(bytes.error().display());
    return std::move(*bytes);
}

}  // namespace tarvel::player_kit
