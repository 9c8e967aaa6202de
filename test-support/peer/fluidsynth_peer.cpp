/*
 * Writes channel messages as a MIDI file and has the fluidsynth command render such a file with a
 * SoundFont. A caller builds the bytes with format0_midi, stores them with write_file, then passes
 * the paths to fluidsynth_render, which reads the samples from the raw file the child wrote. Child
 * processes go through one helper that reduces their outcome to success or failure.
 */
#include "test-support/peer/fluidsynth_peer.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace tarvel::test_support {
namespace {

// Takes seven bits at a time, low group first, then emits them in reverse with the top bit set on
// all but the last byte. 200 is gathered as 0x48, 0x01 and written as 0x81 0x48. The do-while
// gives 0 its one byte, and five bytes hold any 32-bit value.
void put_variable_length(std::vector<std::uint8_t>& out, std::uint32_t value) {
    std::uint8_t bytes[5];
    int count = 0;
    do {
        bytes[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (count--) out.push_back(static_cast<std::uint8_t>(bytes[count] | (count ? 0x80 : 0)));
}

bool spawn_and_wait(std::vector<std::string> args) {
    std::vector<char*> argv;
    // argv points into the strings of `args`, which must stay unchanged until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, args.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // Death by a signal counts as failure, just like a non-zero exit code.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<std::uint8_t> format0_midi(std::span<const MidiEvent> events, std::uint16_t ticks_per_quarter) {
    std::vector<std::uint8_t> track;
    std::uint32_t now = 0;
    for (const MidiEvent& e : events) {
        // The delta is an unsigned subtraction, so a tick lower than the one before would wrap to
        // a huge value.
        put_variable_length(track, e.tick - now);
        now = e.tick;
        track.push_back(e.status);
        track.push_back(e.data1);
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte; a second would be
        // read as the next delta time.
        if ((e.status & 0xF0) != 0xC0 && (e.status & 0xF0) != 0xD0) track.push_back(e.data2);
    }
    // The end-of-track event at delta 0 goes in before the length is taken, because the length
    // counts it.
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file{'M',
                                   'T',
                                   'h',
                                   'd',
                                   0,
                                   0,
                                   0,
                                   6,
                                   0,
                                   0,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(ticks_per_quarter >> 8),
                                   static_cast<std::uint8_t>(ticks_per_quarter),
                                   'M',
                                   'T',
                                   'r',
                                   'k'};
    // The length is big-endian: 300 bytes give 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<std::uint8_t>(track.size() >> shift));
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

bool fluidsynth_available() { return spawn_and_wait({"fluidsynth", "--version"}); }

std::optional<std::vector<float>> fluidsynth_render(const std::filesystem::path& soundfont,
                                                    const std::filesystem::path& midi,
                                                    const std::filesystem::path& raw_output, int rate) {
    if (!spawn_and_wait({"fluidsynth",
                         "-q",
                         "-n",
                         "-i",
                         "-g",
                         "1",
                         "-R",
                         "0",
                         "-C",
                         "0",
                         "-r",
                         std::to_string(rate),
                         "-O",
                         "float",
                         "-T",
                         "raw",
                         "-F",
                         raw_output.string(),
                         soundfont.string(),
                         midi.string()}))
        return std::nullopt;
    std::ifstream in(raw_output, std::ios::binary);
    const std::vector<char> raw{std::istreambuf_iterator<char>(in), {}};
    // The division drops a trailing partial sample, and the copy keeps to whole floats.
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarvel::test_support
