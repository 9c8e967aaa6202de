/*
 * Compares rendered audio with its score in both directions. find_onsets takes hits from the audio
 * and note_start_frames computes where the score puts them; onsets_away_from_notes then lists
 * sounds without a note, and loud_notes_without_onset lists notes without a sound. Positions are
 * stereo frame indices, so one sample rate must be used throughout.
 */
#include "test-support/player/preview_onsets.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::test_support {
namespace {

// The smaller value is subtracted from the larger because an unsigned difference would otherwise
// wrap.
std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

}  // namespace

std::vector<std::size_t> find_onsets(std::span<const float> samples, std::uint32_t sample_rate) {
    // At 48000 a window is 48 frames. The rate must be at least 1000, since the window length is a
    // divisor below.
    const std::size_t window = sample_rate / 1000;
    // A low drum's cycle is up to 20 ms long: its energy dips at every zero crossing and comes back,
    // which must not count as a new hit, so a rise is measured against the loudest recent window.
    const std::size_t history = 20;
    const std::size_t refractory_windows = 20;
    const std::size_t frames = samples.size() / 2;
    // Frames left over after the last whole window are not examined.
    std::vector<double> energy(frames / window, 0.0);
    for (std::size_t w = 0; w < energy.size(); ++w) {
        for (std::size_t f = w * window; f < (w + 1) * window; ++f) {
            energy[w] += static_cast<double>(samples[2 * f]) * samples[2 * f] +
                         static_cast<double>(samples[2 * f + 1]) * samples[2 * f + 1];
        }
    }
    // Hits quieter than 30 dB below the loudest window are not what the check is about.
    const double floor = 1e-3 * *std::max_element(energy.begin(), energy.end());
    std::vector<std::size_t> onsets;
    std::size_t quiet_until = 0;
    for (std::size_t w = 0; w < energy.size(); ++w) {
        const std::size_t from = w >= history ? w - history : 0;
        // The window itself is left out of its own history. The first window has none, so only the
        // floor decides there.
        const double recent = w > from ? *std::max_element(energy.begin() + from, energy.begin() + w) : 0.0;
        // Four times the energy is twice the amplitude, about 6 dB.
        if (w >= quiet_until && energy[w] > floor && energy[w] >= 4.0 * recent) {
            onsets.push_back(w * window);
            // An onset in window 100 keeps windows 101 to 119 from counting.
            quiet_until = w + refractory_windows;
        }
    }
    return onsets;
}

std::vector<NoteStart> note_start_frames(const player::PreparedScore& score, std::uint32_t sample_rate,
                                         std::size_t frames) {
    // At 48000 Hz, 120 BPM and 480 ticks a beat this is 50, so tick 480 falls on frame 24000.
    const double samples_per_tick = static_cast<double>(sample_rate) * 60.0 / static_cast<double>(score.tempo_bpm) /
                                    static_cast<double>(score.ticks_per_beat);
    // The loop is cut to whole frames; a length of zero gives no starts instead of an endless
    // loop.
    const auto loop = static_cast<std::size_t>(static_cast<double>(score.length_ticks) * samples_per_tick);
    std::vector<NoteStart> starts;
    for (std::size_t offset = 0; loop > 0 && offset < frames; offset += loop) {
        for (const player::NoteEvent& event : score.events) {
            const std::size_t frame =
                offset + static_cast<std::size_t>(static_cast<double>(event.start) * samples_per_tick);
            if (frame < frames) starts.push_back({frame, event.note, event.velocity});
        }
    }
    // The caller that groups notes needs equal frames side by side; the stable sort keeps score
    // order within a frame.
    std::stable_sort(starts.begin(), starts.end(),
                     [](const NoteStart& a, const NoteStart& b) { return a.frame < b.frame; });
    return starts;
}

std::vector<std::size_t> onsets_away_from_notes(std::span<const std::size_t> onsets, std::span<const NoteStart> notes,
                                                std::size_t tolerance) {
    std::vector<std::size_t> away;
    for (const std::size_t onset : onsets) {
        const bool near = std::any_of(notes.begin(), notes.end(),
                                      [&](const NoteStart& note) { return distance(onset, note.frame) <= tolerance; });
        if (!near) away.push_back(onset);
    }
    return away;
}

std::vector<NoteStart> loud_notes_without_onset(std::span<const std::size_t> onsets, std::span<const NoteStart> notes,
                                                std::uint8_t min_velocity, std::size_t tolerance,
                                                std::uint32_t sample_rate) {
    // At 48000 this is 1200 frames.
    const std::size_t gap = sample_rate / 40;  // 25 ms: a later hit within it may hide in the first one's rise
    std::vector<NoteStart> missing;
    std::size_t previous_frame = 0;
    bool first = true;
    for (std::size_t i = 0; i < notes.size();) {
        // Notes starting on one frame are one hit: its loudest note decides.
        std::size_t end = i;
        std::uint8_t loudest = 0;
        while (end < notes.size() && notes[end].frame == notes[i].frame)
            loudest = std::max(loudest, notes[end++].velocity);
        // `notes` must be sorted by frame, or this unsigned difference wraps. Quiet hits move
        // previous_frame too, so one of them can excuse a loud hit close behind it.
        const bool isolated = first || notes[i].frame - previous_frame >= gap;
        const bool heard = std::any_of(onsets.begin(), onsets.end(),
                                       [&](std::size_t onset) { return distance(onset, notes[i].frame) <= tolerance; });
        // The group's first note is reported, even when another note in it was the loudest.
        if (isolated && loudest >= min_velocity && !heard) missing.push_back(notes[i]);
        previous_frame = notes[i].frame;
        first = false;
        i = end;
    }
    return missing;
}

}  // namespace tarvel::test_support
