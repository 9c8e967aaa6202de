#pragma once
// FluidSynth's own program renders the same SF2 and MIDI as our synthesizer: the tests compare
// samples with it and the benchmarks its wall time. It is run as a child process with an argument
// vector (no shell), its output thrown away.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tarvel::test_support {

// One channel message at a tick.
struct MidiEvent {
    std::uint32_t tick;
    std::uint8_t status, data1, data2;
};

// A format 0 Standard MIDI File of the events (in tick order) at the default 120 BPM.
[[nodiscard]] std::vector<std::uint8_t> format0_midi(std::span<const MidiEvent> events,
                                                     std::uint16_t ticks_per_quarter);

[[nodiscard]] bool fluidsynth_available();

// Runs `fluidsynth -q -n -i -g 1 -R 0 -C 0 -r <rate> -O float -T raw -F <raw> <sf2> <mid>` and
// returns the interleaved stereo samples, or nothing when the program fails.
[[nodiscard]] std::optional<std::vector<float>> fluidsynth_render(const std::filesystem::path& soundfont,
                                                                  const std::filesystem::path& midi,
                                                                  const std::filesystem::path& raw_output, int rate);

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace tarvel::test_support
