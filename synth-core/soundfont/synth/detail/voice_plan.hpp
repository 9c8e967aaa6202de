#pragma once
// How a bank's zones start FluidSynth voices, resolved once per bank the way SoundFont 2.01 and
// FluidSynth's own loader read them: generator order rules, global zones, EMU attenuation scaling,
// intersected key and velocity ranges, modulator checks. Every synthesizer on the bank shares
// these tables (nothing writes them after they are built) and keeps only its own sample headers,
// which FluidSynth writes into. A note-on then only walks the tables, allocating nothing.

#include <fluidsynth.h>

#include <array>
#include <bitset>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::synth::detail {

inline constexpr std::size_t generator_count = GEN_LAST;

// Generator values of one zone as FluidSynth reads them, with the ones the zone sets.
struct GeneratorValues {
    std::array<float, generator_count> value{};
    std::bitset<generator_count> set;
};

// Key and velocity range of a zone (FluidSynth's defaults reach 128).
struct ZoneRange {
    int key_low = 0, key_high = 128, velocity_low = 0, velocity_high = 128;
    [[nodiscard]] bool holds(int key, int velocity) const {
        return key_low <= key && key <= key_high && velocity_low <= velocity && velocity <= velocity_high;
    }
};

struct ModulatorDeleter {
    void operator()(fluid_mod_t* mod) const { delete_fluid_mod(mod); }
};
using OwnedModulator = std::unique_ptr<fluid_mod_t, ModulatorDeleter>;

struct SampleDeleter {
    void operator()(fluid_sample_t* sample) const { delete_fluid_sample(sample); }
};
using OwnedSample = std::unique_ptr<fluid_sample_t, SampleDeleter>;

// The part of the bank a header's voices read, with its loop made usable as FluidSynth's loader
// makes it (offsets relative to the sample's start), and the rate and key it was recorded at.
struct SampleSpan {
    std::uint32_t frames;
    std::uint32_t loop_start;
    std::uint32_t loop_end;
    std::uint32_t sample_rate;
    int root_key;
};

// A local instrument zone with the sample header it starts (by its index in the bank).
struct InstrumentZone {
    ZoneRange range;
    GeneratorValues generators;
    std::vector<fluid_mod_t*> modulators;
    std::optional<std::uint32_t> sample;  // none when the header is unusable
    SampleSpan span{};
};

// An instrument: its global zone and its local zones.
struct InstrumentPlan {
    GeneratorValues global_generators;
    std::vector<fluid_mod_t*> global_modulators;
    std::vector<InstrumentZone> zones;  // in FluidSynth's order: last zone of the file first
};

// How a voice plays its zone. FluidSynth's cubic interpolation ends its passes two points before
// a sample's end and three before a loop's end, counted in unsigned integers from the first point:
// a voice whose end can come before its sample's third point, or whose loop can end before it,
// wraps that bound and reads on past the sample's data for as long as it sounds. And it wraps a
// passed loop back one loop length a pass, so a phase step of many loop lengths costs that many
// passes an output frame (and sounds nothing but aliasing).
enum class Playback : std::uint8_t {
    as_written,
    unlooped,  // its loop could end too early, or be stepped over by far: it plays through to its end
    silent,    // its end could come too early (it would sound for two points at most)
};

// An instrument zone that a preset zone can start, with the two ranges intersected.
struct VoiceZone {
    const InstrumentZone* zone;
    ZoneRange range;
    Playback playback = Playback::as_written;
};

// A local preset zone and the instrument zones it can start.
struct PresetZone {
    ZoneRange range;
    GeneratorValues generators;
    std::vector<fluid_mod_t*> modulators;
    const InstrumentPlan* instrument = nullptr;
    std::vector<VoiceZone> voice_zones;
};

// One instrument zone a key can start: its preset zone and its place in that zone's voice zones.
struct KeyedZone {
    std::uint32_t preset_zone;
    std::uint32_t voice_zone;
};

inline constexpr int midi_keys = 128;

// A preset as FluidSynth sees it through our sfont.
struct PresetPlan {
    std::string name;
    int bank = 0;
    int number = 0;
    GeneratorValues global_generators;
    std::vector<fluid_mod_t*> global_modulators;
    std::vector<PresetZone> zones;  // last zone of the file first
    // By key, the voice zones whose key range holds it, in the order a walk over every zone meets
    // them: key k's are keyed_zones[key_starts[k] .. key_starts[k + 1]).
    std::vector<KeyedZone> keyed_zones;
    std::array<std::uint32_t, midi_keys + 1> key_starts{};
};

// The zone tables over one bank, shared by every synthesizer on it: modulators, instruments,
// presets, and for each sample header the offset from its start of the loudest point of its
// usable loop (the loop's start when the loop is empty or the header unusable), what FluidSynth's
// voice-off optimisation reads of a sample.
struct VoicePlan {
    std::vector<OwnedModulator> modulators;
    std::vector<InstrumentPlan> instruments;
    std::vector<PresetPlan> presets;
    std::vector<std::uint32_t> loudest;  // by sample index
};

// One synthesizer's sample headers over the bank's shared points, by sample index; null where the
// header is unusable.
using SynthSamples = std::vector<OwnedSample>;

[[nodiscard]] std::vector<std::uint32_t> loudest_loop_points(const SoundFontBank& bank);

// Builds the zone tables of a bank, once for every synthesizer on it.
[[nodiscard]] std::shared_ptr<const VoicePlan> build_voice_plan(const SoundFontBank& bank);

// One synthesizer's own sample headers over the bank, made for the plan's zones; none when
// FluidSynth could not make one.
[[nodiscard]] std::optional<SynthSamples> make_synth_samples(const SoundFontBank& bank, const VoicePlan& plan);

// The preset note-on: allocates, sets up and starts FluidSynth voices for every matching zone, on
// the synthesizer's own sample headers.
int start_preset_voices(const PresetPlan& preset, const SynthSamples& samples, fluid_synth_t* synth, int channel,
                        int key, int velocity);

}  // namespace tarvel::synth::detail
