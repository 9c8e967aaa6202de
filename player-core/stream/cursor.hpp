#pragma once
// Plays one part's score in an endless loop: the tick timeline becomes frame positions at the
// current tempo, events reach the hands at their frame inside the block, and the instrument renders
// between them. The cursor keeps its musical place across tempo changes, new scores and a host's
// transport. Audio thread only (or the offline render on a cursor of its own); no allocation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "player-core/stream/hands.hpp"

namespace tarvel::player {

// The transport handed in with every block. The device output passes neither position nor tempo;
// the plug-in passes the host's when the document follows it.
struct HostTransport {
    std::optional<double> position_beats;
    std::optional<double> tempo_bpm;
    bool playing = false;
};

struct StreamCursor {
    std::optional<std::uint64_t> generation;
    Hands hands;
    std::uint64_t frame = 0;       // position within the loop
    std::uint64_t next_event = 0;  // index of the next timeline event to dispatch
    double samples_per_beat = 0.0;
    bool playing = false;
    std::optional<double> host_beats;  // the host's position in the last block, as it sent it
    double played_beats = 0.0;         // the beats the last block played
};

// The frame an event at `tick` sounds at.
std::uint64_t tick_frame(std::uint64_t tick, double samples_per_tick);

// Index of the first timeline event whose frame is at or after `frame`.
std::uint64_t first_event_at(std::span<const TimelineEntry> timeline, double samples_per_tick, std::uint64_t frame);

void render_cursor(StreamCursor& cursor, PartInstrument& instrument, const PreparedScore& score,
                   std::uint64_t generation, const HostTransport& transport, float* left, std::size_t left_frames,
                   float* right, std::size_t right_frames, InsertContext* sink);

}  // namespace tarvel::player
