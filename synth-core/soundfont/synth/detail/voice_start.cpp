// The preset note-on, on the audio thread: walks the voice plan and starts FluidSynth voices,
// allocating nothing (voices come from FluidSynth's fixed pool, modulator lists live on the stack).

#include <algorithm>
#include <array>

#include "synth-core/soundfont/synth/detail/voice_plan.hpp"

namespace tarvel::synth::detail {
namespace {

constexpr std::size_t most_voice_modulators = 64;

// Local modulators first, then the global ones that no local one replaces; instrument modulators
// overwrite the defaults, preset modulators add to what is there (and zero amounts are skipped).
void add_modulators(fluid_voice_t* voice, const std::vector<fluid_mod_t*>& global,
                    const std::vector<fluid_mod_t*>& local, int mode) {
    std::array<fluid_mod_t*, most_voice_modulators> merged{};
    std::size_t count = 0;
    for (fluid_mod_t* mod : local) merged[count++] = mod;
    const std::size_t local_count = count;
    for (fluid_mod_t* mod : global) {
        const bool replaced = std::any_of(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(local_count),
                                          [&](fluid_mod_t* l) { return fluid_mod_test_identity(mod, l); });
        if (replaced) continue;
        if (count == merged.size()) break;
        merged[count++] = mod;
    }
    for (std::size_t i = 0; i < count; ++i)
        if (mode == FLUID_VOICE_OVERWRITE || fluid_mod_get_amount(merged[i]) != 0.0)
            fluid_voice_add_mod(voice, merged[i], mode);
}

}  // namespace

int start_preset_voices(const PresetPlan& preset, const SynthSamples& samples, fluid_synth_t* synth, int channel,
                        int key, int velocity) {
    if (key < 0 || key >= midi_keys) return FLUID_OK;  // FluidSynth passes on MIDI keys only
    const auto first = preset.keyed_zones.begin() + preset.key_starts[static_cast<std::size_t>(key)];
    const auto last = preset.keyed_zones.begin() + preset.key_starts[static_cast<std::size_t>(key) + 1];
    for (auto keyed = first; keyed != last; ++keyed) {
        const PresetZone& preset_zone = preset.zones[keyed->preset_zone];
        const VoiceZone& voice_zone = preset_zone.voice_zones[keyed->voice_zone];
        if (!preset_zone.range.holds(key, velocity) || !voice_zone.range.holds(key, velocity)) continue;
        if (voice_zone.playback == Playback::silent) continue;
        const InstrumentPlan& instrument = *preset_zone.instrument;
        const InstrumentZone& zone = *voice_zone.zone;
        fluid_voice_t* voice = fluid_synth_alloc_voice(synth, samples[*zone.sample].get(), channel, key, velocity);
        if (!voice) return FLUID_FAILED;
        for (std::size_t g = 0; g < generator_count; ++g) {
            if (zone.generators.set[g]) fluid_voice_gen_set(voice, static_cast<int>(g), zone.generators.value[g]);
            else if (instrument.global_generators.set[g])
                fluid_voice_gen_set(voice, static_cast<int>(g), instrument.global_generators.value[g]);
        }
        add_modulators(voice, instrument.global_modulators, zone.modulators, FLUID_VOICE_OVERWRITE);
        for (std::size_t g = 0; g < generator_count; ++g) {
            if (preset_zone.generators.set[g])
                fluid_voice_gen_incr(voice, static_cast<int>(g), preset_zone.generators.value[g]);
            else if (preset.global_generators.set[g])
                fluid_voice_gen_incr(voice, static_cast<int>(g), preset.global_generators.value[g]);
        }
        add_modulators(voice, preset.global_modulators, preset_zone.modulators, FLUID_VOICE_ADD);
        if (voice_zone.playback == Playback::unlooped) fluid_voice_gen_set(voice, GEN_SAMPLEMODE, 0.0f);
        fluid_synth_start_voice(synth, voice);
    }
    return FLUID_OK;
}

}  // namespace tarvel::synth::detail
