// Decodes arbitrary bytes into a small song (a few meter points, instructions, sections and chords,
// with values that reach the limits and beyond) and a sequence over its sections, then runs song
// validation and, for a valid song, compiles it through the default and the decoded sequence.
// Beyond crashes and sanitizer reports, a compiled performance must itself be a valid song whose
// parts tile its timeline, and the default sequence must leave the song unchanged.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"

namespace {

using namespace tarvel::sequencer;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Reads the input front to back; an exhausted input reads as zeros.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t byte() {
        if (next_ == bytes_.size()) return 0;
        return bytes_[next_++];
    }
    std::uint64_t word() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }
    template <typename T, std::size_t N>
    T pick(const std::array<T, N>& choices) {
        return choices[byte() % N];
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
};

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

// Three times in four a typical value, else one of the edge values: random bytes then reach
// valid songs often enough for compilation to run, and the limits often enough to be judged.
// An exhausted input (zeros) reads as typical.
bool typical(ByteReader& in) { return in.byte() % 4 != 3; }

constexpr std::array<float, 6> edge_tempi = {
    20.0f, 320.0f, 19.5f, 320.01f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
};
constexpr std::array<std::uint16_t, 4> typical_resolutions = {960, 24, 480, 9600};
constexpr std::array<std::uint16_t, 4> edge_resolutions = {23, 9601, 20, 0};
constexpr std::array<std::uint8_t, 6> typical_numerators = {4, 3, 6, 7, 5, 2};
constexpr std::array<std::uint8_t, 6> typical_denominators = {4, 8, 4, 8, 2, 16};
constexpr std::array<std::uint8_t, 9> denominators = {4, 8, 2, 1, 16, 32, 0, 3, 64};
constexpr std::array<std::string_view, 4> section_ids = {"A", "B", "C", "D"};
constexpr std::array<std::string_view, 3> edge_ids = {"A", " ", ""};
constexpr std::array<std::string_view, 5> symbols = {"G", "D/F#", "Em7", "Cmaj7", "A7(b9)"};
constexpr std::array<std::string_view, 4> edge_symbols = {"N.C.", "H7", "   ", ""};
constexpr std::array<std::string_view, 5> edge_step_ids = {"s1", "s1:1", " s", "", "s0"};
constexpr std::array<std::uint16_t, 5> edge_repeats = {0, 32, 33, 255, 65535};

std::uint64_t song_length(ByteReader& in) {
    if (typical(in)) {
        return in.byte() % 2 == 0 ? (1 + in.byte() % 8) * 3840 : 1 + in.word() % 30720;
    }
    switch (in.byte() % 4) {
        case 0:
            return max_song_length_ticks;
        case 1:
            return max_song_length_ticks + 1;
        case 2:
            return 0;
        default:
            return u64_max;
    }
}

// A tick on a timeline of `length`: anywhere before its end, or its ends, just past it, the
// integer limit.
std::uint64_t tick(ByteReader& in, std::uint64_t length) {
    if (typical(in)) return length == 0 ? 0 : in.word() % length;
    switch (in.byte() % 6) {
        case 0:
            return 0;
        case 1:
            return length;
        case 2:
            return length - 1;
        case 3:
            return length + 1;
        case 4:
            return u64_max;
        default:
            return in.word();
    }
}

// The end of a span that starts at `start`: mostly later on the timeline, else any tick.
std::uint64_t span_end(ByteReader& in, std::uint64_t start, std::uint64_t length) {
    if (typical(in) && start < length) return start + 1 + in.word() % (length - start);
    return tick(in, length);
}

MeterPoint meter_point(ByteReader& in, std::uint64_t length) {
    MeterPoint point;
    const std::uint8_t group_count = in.byte() % 5;
    for (std::uint8_t g = 0; g < group_count; ++g) point.beat_groups.push_back(in.byte() % 8);
    point.start_tick = tick(in, length);
    point.phase_ticks = typical(in) ? 0 : tick(in, length);
    point.numerator = typical(in) ? in.pick(typical_numerators) : in.byte() % 34;
    point.denominator = typical(in) ? in.pick(typical_denominators) : in.pick(denominators);
    return point;
}

PlaybackInstruction instruction(ByteReader& in, std::uint64_t length) {
    const std::uint64_t start = tick(in, length);
    return {
        .start_tick = start,
        .end_tick = span_end(in, start, length),
        .kind = static_cast<InstructionKind>(in.byte() % 5),
        .target = static_cast<PlaybackTarget>(in.byte() % 3),
    };
}

Section section(ByteReader& in, std::size_t index, std::uint64_t length) {
    Section section;
    section.id = typical(in) ? section_ids[index] : in.pick(edge_ids);
    section.label = typical(in) ? "Verse" : " ";
    section.start_tick = tick(in, length);
    section.end_tick = span_end(in, section.start_tick, length);
    section.velocity_level = in.byte() % 12;
    return section;
}

ChordEvent chord(ByteReader& in, std::size_t index, std::uint64_t length) {
    ChordEvent chord;
    chord.id = typical(in) ? "c" + std::to_string(index) : std::string(in.pick(edge_ids));
    chord.source = "user";
    chord.start_tick = tick(in, length);
    chord.length_ticks = span_end(in, chord.start_tick, length) - chord.start_tick;
    chord.root = in.byte() % 12;
    if (typical(in)) {
        chord.symbol = in.pick(symbols);
        chord.kind = static_cast<ChordKind>(in.byte() % 21);
    } else {
        chord.symbol = in.pick(edge_symbols);
        chord.kind = in.byte() % 2 == 0 ? ChordKind::FreeLabel : ChordKind::Major;
    }
    return chord;
}

Song decode_song(ByteReader& in) {
    Song song;
    song.name = "fuzz";
    song.schema = typical(in) ? 3 : in.byte() % 5;
    song.tempo = typical(in) ? 120.0f : in.pick(edge_tempi);
    song.time_signature = typical(in) ? TimeSignature{4, 4}
                                      : TimeSignature{static_cast<std::uint8_t>(in.byte() % 34), in.pick(denominators)};
    song.ticks_per_quarter = typical(in) ? in.pick(typical_resolutions) : in.pick(edge_resolutions);
    song.length_ticks = song_length(in);
    const std::uint64_t length = song.length_ticks;
    for (std::uint8_t i = typical(in) ? 0 : 1 + in.byte() % 3; i > 0; --i) {
        song.meter_map.push_back(meter_point(in, length));
    }
    for (std::uint8_t i = in.byte() % 8; i > 0; --i) {
        song.playback_instructions.push_back(instruction(in, length));
    }
    const std::size_t section_count = 1 + in.byte() % section_ids.size();
    for (std::size_t i = 0; i < section_count; ++i) song.sections.push_back(section(in, i, length));
    for (std::size_t i = in.byte() % 5; i > 0; --i) song.chords.push_back(chord(in, i, length));
    return song;
}

// Steps over the song's sections (or a missing one), with repeat counts around the limits.
PerformanceSequence decode_sequence(ByteReader& in, const Song& song) {
    PerformanceSequence sequence;
    sequence.schema = in.byte() % 16 == 0 ? 2 : 1;
    for (std::size_t i = in.byte() % 6; i > 0; --i) {
        const std::size_t reference = in.byte() % song.sections.size();
        sequence.steps.push_back({
            .id = typical(in) ? "s" + std::to_string(i) : std::string(in.pick(edge_step_ids)),
            .section_reference = typical(in) ? song.sections[reference].id : "missing",
            .repeat_count = typical(in) ? static_cast<std::uint16_t>(1 + in.byte() % 3) : in.pick(edge_repeats),
        });
    }
    return sequence;
}

void check_performed(const Song& song, const PerformedSong& performed) {
    check(validate_song(performed.song).has_value());
    if (performed.identity) {
        check(performed.song == song);
        return;
    }
    std::uint64_t cursor = 0;
    for (const PerformedPart& part : performed.parts) {
        check(part.performance_start == cursor);
        check(part.performance_end - part.performance_start == part.source_end - part.source_start);
        cursor = part.performance_end;
    }
    check(cursor == performed.song.length_ticks);
    check(performed.parts.size() == performed.song.sections.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in({data, size});
    const Song song = decode_song(in);
    if (!validate_song(song)) return 0;

    const auto linear = compile_performance(song, {});
    check(linear.has_value() && linear->identity);
    check_performed(song, *linear);

    const PerformanceSequence sequence = decode_sequence(in, song);
    const auto performed = compile_performance(song, sequence);
    if (performed) check_performed(song, *performed);
    return 0;
}
