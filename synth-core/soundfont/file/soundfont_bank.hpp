#pragma once
// A SoundFont 2.01 bank held in memory as its records: INFO texts, the 16-bit sample data, sample
// headers, presets and instruments with their zones in file order. It is parsed once, never changed
// afterwards, and shared by every synthesizer that plays it; how zones turn into voices is the
// synthesizer's business.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::synth {

// One generator as stored: the amount is the raw 16-bit word (signed, unsigned or a byte range,
// depending on the operator).
struct SoundFontGenerator {
    std::uint16_t oper = 0;
    std::uint16_t amount = 0;
    bool operator==(const SoundFontGenerator&) const = default;
};

// One modulator as stored (SoundFont 2.01 section 8.2).
struct SoundFontModulator {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::int16_t amount = 0;
    std::uint16_t amount_source = 0;
    std::uint16_t transform = 0;
    bool operator==(const SoundFontModulator&) const = default;
};

// A preset or instrument zone; the first zone of a list is the global one when it names no
// instrument (presets) or no sample (instruments).
struct SoundFontZone {
    std::vector<SoundFontGenerator> generators;
    std::vector<SoundFontModulator> modulators;
    bool operator==(const SoundFontZone&) const = default;
};

// A preset header with its zones; bank and preset number select it.
struct SoundFontPreset {
    std::string name;
    std::uint16_t preset = 0;
    std::uint16_t bank = 0;
    std::uint32_t library = 0;
    std::uint32_t genre = 0;
    std::uint32_t morphology = 0;
    std::vector<SoundFontZone> zones;
    bool operator==(const SoundFontPreset&) const = default;
};

// An instrument with its zones, each naming a sample.
struct SoundFontInstrument {
    std::string name;
    std::vector<SoundFontZone> zones;
    bool operator==(const SoundFontInstrument&) const = default;
};

// Offsets count 16-bit sample points from the start of the sample data; end and loop end point one
// past their last point.
struct SoundFontSampleHeader {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t original_pitch = 60;
    std::int8_t pitch_correction = 0;
    std::uint16_t sample_link = 0;
    std::uint16_t sample_type = 1;
    bool operator==(const SoundFontSampleHeader&) const = default;
};

// An INFO sub-chunk other than the version: its four-character id and its text.
struct SoundFontInfoText {
    std::array<char, 4> id{};
    std::string text;
    bool operator==(const SoundFontInfoText&) const = default;
};

// Leaves the elements of a resize uninitialised: the bank's megabytes of sample points are always
// written whole right after they are made room for, and zeroing them first would cost a pass.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using SamplePoints = std::vector<std::int16_t, UninitialisedAllocator<std::int16_t>>;

// The whole file: version, INFO texts, sample points and the hydra records.
struct SoundFontBank {
    std::uint16_t version_major = 2;
    std::uint16_t version_minor = 1;
    std::vector<SoundFontInfoText> info;
    SamplePoints samples;
    std::vector<SoundFontSampleHeader> sample_headers;
    std::vector<SoundFontPreset> presets;
    std::vector<SoundFontInstrument> instruments;
    bool operator==(const SoundFontBank&) const = default;
};

// Generator operators the program itself names (SoundFont 2.01 section 8.1.2).
namespace generator {
inline constexpr std::uint16_t fine_tune = 52;
inline constexpr std::uint16_t initial_attenuation = 48;
inline constexpr std::uint16_t instrument = 41;
inline constexpr std::uint16_t key_range = 43;
inline constexpr std::uint16_t velocity_range = 44;
inline constexpr std::uint16_t sample_id = 53;
}  // namespace generator

// Whether a zone carries the generator that makes it a local zone (instrument or sample id).
[[nodiscard]] bool zone_names(const SoundFontZone& zone, std::uint16_t oper);

}  // namespace tarvel::synth
