#include "synth-core/soundfont/synth/soundfont_synth.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "synth-core/soundfont/synth/detail/synth_state.hpp"

namespace tarvel::synth {
namespace detail {

SoundFontSynthState::~SoundFontSynthState() {
    // The synthesizer goes first: it stops its voices and unloads our sfont, which frees the
    // presets; only then may the sample headers and modulators it pointed at go.
    if (synth) delete_fluid_synth(synth);
    samples.clear();
    plan.reset();
    settings.reset();
}

}  // namespace detail

namespace {

using detail::SoundFontSynthState;
using detail::SynthPreset;
using detail::VoicePlan;

constexpr const char* shared_bank_name = "tarvel-shared-bank";
constexpr double highest_fluid_rate = 96000.0;

void silent_log(int, const char*, void*) {}

// FluidSynth's log goes nowhere: no logger is installed, and the program's stderr stays clean.
void silence_fluidsynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, silent_log, nullptr);
    });
}

const SynthPreset& synth_preset(fluid_preset_t* preset) {
    return *static_cast<const SynthPreset*>(fluid_preset_get_data(preset));
}
const char* preset_name(fluid_preset_t* preset) { return synth_preset(preset).plan->name.c_str(); }
int preset_bank(fluid_preset_t* preset) { return synth_preset(preset).plan->bank; }
int preset_number(fluid_preset_t* preset) { return synth_preset(preset).plan->number; }
int preset_note_on(fluid_preset_t* preset, fluid_synth_t* synth, int channel, int key, int velocity) {
    const SynthPreset& played = synth_preset(preset);
    return detail::start_preset_voices(*played.plan, *played.samples, synth, channel, key, velocity);
}
void preset_free(fluid_preset_t* preset) { delete_fluid_preset(preset); }

SoundFontSynthState& sfont_state(fluid_sfont_t* sfont) {
    return *static_cast<SoundFontSynthState*>(fluid_sfont_get_data(sfont));
}
const char* sfont_name(fluid_sfont_t*) { return shared_bank_name; }
fluid_preset_t* sfont_preset(fluid_sfont_t* sfont, int bank, int number) {
    for (const SynthPreset& p : sfont_state(sfont).presets)
        if (p.plan->bank == bank && p.plan->number == number) return p.preset;
    return nullptr;
}

// FluidSynth walks the presets with a cursor that lives in the synthesizer's state.
void sfont_iteration_start(fluid_sfont_t* sfont) { sfont_state(sfont).preset_cursor = 0; }
fluid_preset_t* sfont_iteration_next(fluid_sfont_t* sfont) {
    SoundFontSynthState& state = sfont_state(sfont);
    auto& presets = state.presets;
    return state.preset_cursor < presets.size() ? presets[state.preset_cursor++].preset : nullptr;
}
int sfont_free(fluid_sfont_t* sfont) {
    for (SynthPreset& p : sfont_state(sfont).presets) {
        if (p.preset) delete_fluid_preset(p.preset);
        p.preset = nullptr;
    }
    delete_fluid_sfont(sfont);
    return 0;
}

fluid_sfont_t* load_shared_bank(fluid_sfloader_t* loader, const char* name) {
    if (std::strcmp(name, shared_bank_name) != 0) return nullptr;
    auto& state = *static_cast<SoundFontSynthState*>(fluid_sfloader_get_data(loader));
    fluid_sfont_t* sfont =
        new_fluid_sfont(sfont_name, sfont_preset, sfont_iteration_start, sfont_iteration_next, sfont_free);
    if (!sfont) return nullptr;
    fluid_sfont_set_data(sfont, &state);
    for (SynthPreset& p : state.presets) {
        p.preset = new_fluid_preset(sfont, preset_name, preset_bank, preset_number, preset_note_on, preset_free);
        if (p.preset) fluid_preset_set_data(p.preset, &p);
    }
    return sfont;
}
void free_loader(fluid_sfloader_t* loader) { delete_fluid_sfloader(loader); }

// FluidSynth fills its process-wide tables on the first synthesizer without a lock of its own;
// builds on several threads (session worker, file worker) take turns here.
std::mutex& construction_lock() {
    static std::mutex construction;
    return construction;
}

std::expected<void, SynthError> apply_settings(fluid_settings_t* settings, double fluid_rate, std::uint32_t voices) {
    struct IntSetting {
        const char* name;
        int value;
    };
    const IntSetting ints[] = {{"synth.polyphony", static_cast<int>(voices)},
                               {"synth.reverb.active", 0},
                               {"synth.chorus.active", 0},
                               {"synth.threadsafe-api", 0},
                               {"synth.cpu-cores", 1},
                               {"synth.lock-memory", 0}};
    for (const IntSetting& s : ints)
        if (fluid_settings_setint(settings, s.name, s.value) != FLUID_OK)
            return std::unexpected(
                synth_error::InvalidInput{fmt::format("FluidSynth refused {} = {}", s.name, s.value)});
    if (fluid_settings_setnum(settings, "synth.sample-rate", fluid_rate) != FLUID_OK)
        return std::unexpected(
            synth_error::InvalidInput{fmt::format("FluidSynth refused synth.sample-rate = {}", fluid_rate)});
    return {};
}

using detail::SharedSettings;

// The settings of every rate and polyphony that synthesizers live on. FluidSynth reads a settings
// object to make a synthesizer; what it registers on the object (callbacks that pass later changes
// on to that synthesizer, cleared when it is deleted) serves only changes, and none is made after
// the settings are applied here. So the synthesizers of one rate and polyphony share one object,
// and each does not pay for making its own (FluidSynth's audio-driver settings probe every sound
// card the system could have). Under the construction lock; an entry whose settings are gone is
// dropped.
std::expected<SharedSettings, SynthError> settings_for(double fluid_rate, std::uint32_t voices) {
    struct Entry {
        double rate;
        std::uint32_t voices;
        std::weak_ptr<fluid_settings_t> settings;
    };
    static std::vector<Entry> entries;
    std::erase_if(entries, [](const Entry& e) { return e.settings.expired(); });
    for (const Entry& e : entries)
        if (e.rate == fluid_rate && e.voices == voices)
            if (SharedSettings shared = e.settings.lock()) return shared;
    fluid_settings_t* made = new_fluid_settings();
    if (!made) return std::unexpected(synth_error::BackendUnavailable{"FluidSynth settings could not be made"});
    SharedSettings settings(made, delete_fluid_settings);
    if (auto applied = apply_settings(made, fluid_rate, voices); !applied) return std::unexpected(applied.error());
    entries.push_back({fluid_rate, voices, settings});
    return settings;
}

// A FluidSynth synthesizer and its settings, made before any bank is attached to it.
struct FluidEngine {
    SharedSettings settings;
    fluid_synth_t* synth = nullptr;
    double rate = 0.0;
    std::uint32_t voices = 0;
};

void delete_engine(const FluidEngine& engine) {
    if (engine.synth) delete_fluid_synth(engine.synth);
}

// FluidSynth's DLS loader starts libinstpatch with the first live synthesizer and stops it with the
// last; every restart leaves libinstpatch's type tables some kilobytes larger (reachable, so no leak
// check sees it), and a process that lets its last synthesizer go and builds again (a new device
// rate, a plug-in set up anew) would grow with every rebuild. One idle synthesizer kept until the
// process exits keeps it started; it is deleted then, so a leak check at exit finds nothing of it.
// Under the construction lock.
void keep_fluidsynth_started() {
    struct Keeper {
        fluid_settings_t* settings = new_fluid_settings();
        fluid_synth_t* synth = nullptr;
        Keeper() {
            if (!settings) return;
            fluid_settings_setint(settings, "synth.polyphony", 1);
            fluid_settings_setint(settings, "synth.reverb.active", 0);
            fluid_settings_setint(settings, "synth.chorus.active", 0);
            synth = new_fluid_synth(settings);
        }
        ~Keeper() {
            if (synth) delete_fluid_synth(synth);
            if (settings) delete_fluid_settings(settings);
        }
    };
    static const Keeper keeper;
}

std::expected<FluidEngine, SynthError> make_engine(double fluid_rate, std::uint32_t voices) {
    keep_fluidsynth_started();
    auto settings = settings_for(fluid_rate, voices);
    if (!settings) return std::unexpected(settings.error());
    FluidEngine engine{std::move(*settings), nullptr, fluid_rate, voices};
    engine.synth = new_fluid_synth(engine.settings.get());
    if (!engine.synth)
        return std::unexpected(synth_error::BackendUnavailable{"FluidSynth could not make a synthesizer"});
    return engine;
}

// Engines made ahead of their builds, each taken by a later build of the same rate and polyphony.
// Under the construction lock. Never destroyed: a spare still here at exit goes with the process
// (a list destroyed at exit would drop the only pointers to it first).
std::vector<FluidEngine>& spare_engines() {
    static auto* spares = new std::vector<FluidEngine>;
    return *spares;
}

// The first spare a build at this rate and polyphony may take, or the list's end.
std::vector<FluidEngine>::iterator find_spare_engine(double fluid_rate, std::uint32_t voices) {
    auto& spares = spare_engines();
    return std::ranges::find_if(spares,
                                [&](const FluidEngine& e) { return e.rate == fluid_rate && e.voices == voices; });
}

std::optional<FluidEngine> take_spare_engine(double fluid_rate, std::uint32_t voices) {
    auto& spares = spare_engines();
    const auto spare = find_spare_engine(fluid_rate, voices);
    if (spare == spares.end()) return std::nullopt;
    const FluidEngine engine = *spare;
    spares.erase(spare);
    return engine;
}

double fluid_rate_for(std::int32_t sample_rate) {
    return sample_rate > highest_fluid_rate ? sample_rate / 2.0 : sample_rate;
}

std::expected<void, SynthError> check_build(std::int32_t sample_rate, std::uint32_t voices) {
    using synth_error::InvalidInput;
    if (sample_rate < lowest_synth_rate || sample_rate > highest_synth_rate)
        return std::unexpected(InvalidInput{fmt::format("sample rate {} Hz is outside {} to {} Hz", sample_rate,
                                                        lowest_synth_rate, highest_synth_rate)});
    if (voices < fewest_synth_voices || voices > most_synth_voices)
        return std::unexpected(InvalidInput{
            fmt::format("polyphony {} is outside {} to {} voices", voices, fewest_synth_voices, most_synth_voices)});
    return {};
}

// The voice plan of every bank that synthesizers were built on or planned for, made on the first
// call over a bank and shared by every later one while the bank lives; an entry whose bank is gone
// is dropped. Under a lock of its own, not the construction lock: a plan touches none of
// FluidSynth's process-wide state, so a bank's loader can make it while synthesizers are being made.
std::shared_ptr<const VoicePlan> bank_voice_plan(const std::shared_ptr<const SoundFontBank>& bank) {
    struct Entry {
        std::weak_ptr<const SoundFontBank> bank;
        std::shared_ptr<const VoicePlan> plan;
    };
    static std::mutex plans_lock;
    static std::vector<Entry> entries;
    const std::lock_guard lock(plans_lock);
    std::erase_if(entries, [](const Entry& e) { return e.bank.expired(); });
    for (const Entry& e : entries)
        if (!e.bank.owner_before(bank) && !bank.owner_before(e.bank)) return e.plan;
    auto plan = detail::build_voice_plan(*bank);
    entries.push_back({bank, plan});
    return plan;
}

}  // namespace

SoundFontSynth::SoundFontSynth(std::unique_ptr<detail::SoundFontSynthState> state) : state_(std::move(state)) {}
SoundFontSynth::SoundFontSynth(SoundFontSynth&&) noexcept = default;
SoundFontSynth& SoundFontSynth::operator=(SoundFontSynth&&) noexcept = default;
SoundFontSynth::~SoundFontSynth() = default;

void warm_soundfont_synthesis(std::int32_t sample_rate, std::uint32_t voices, std::size_t synthesizers) {
    if (!check_build(sample_rate, voices)) return;
    silence_fluidsynth();
    const std::lock_guard lock(construction_lock());
    const double fluid_rate = fluid_rate_for(sample_rate);
    auto& spares = spare_engines();
    if (find_spare_engine(fluid_rate, voices) != spares.end()) return;
    for (std::size_t n = 0; n < synthesizers; ++n) {
        auto engine = make_engine(fluid_rate, voices);
        if (!engine) return;  // the build itself meets and reports the failure
        try {
            spares.push_back(*engine);
        } catch (const std::bad_alloc&) {
            delete_engine(*engine);
            return;
        }
    }
}

void start_soundfont_synthesis() {
    silence_fluidsynth();
    const std::lock_guard lock(construction_lock());
    keep_fluidsynth_started();
}

void plan_soundfont_voices(const std::shared_ptr<const SoundFontBank>& bank) {
    if (!bank) return;
    silence_fluidsynth();
    (void)bank_voice_plan(bank);
}

std::expected<SoundFontSynth, SynthError> new_soundfont_synth(std::shared_ptr<const SoundFontBank> bank,
                                                              std::int32_t sample_rate, std::uint32_t voices) {
    if (auto checked = check_build(sample_rate, voices); !checked) return std::unexpected(checked.error());
    silence_fluidsynth();
    const std::lock_guard lock(construction_lock());

    auto state = std::make_unique<SoundFontSynthState>();
    state->half_rate = sample_rate > highest_fluid_rate;
    const double fluid_rate = fluid_rate_for(sample_rate);
    std::optional<FluidEngine> engine = take_spare_engine(fluid_rate, voices);
    if (!engine) {
        auto made = make_engine(fluid_rate, voices);
        if (!made) return std::unexpected(made.error());
        engine = *made;
    }
    state->settings = engine->settings;
    state->synth = engine->synth;

    state->plan = bank_voice_plan(bank);
    auto samples = detail::make_synth_samples(*bank, *state->plan);
    if (!samples) return std::unexpected(synth_error::BackendUnavailable{"FluidSynth could not make a sample header"});
    state->samples = std::move(*samples);
    state->presets.reserve(state->plan->presets.size());
    for (const detail::PresetPlan& preset : state->plan->presets)
        state->presets.push_back({&preset, &state->samples, nullptr});
    state->bank = std::move(bank);
    fluid_sfloader_t* loader = new_fluid_sfloader(load_shared_bank, free_loader);
    if (!loader) return std::unexpected(synth_error::BackendUnavailable{"FluidSynth could not make a bank loader"});
    fluid_sfloader_set_data(loader, state.get());
    fluid_synth_add_sfloader(state->synth, loader);
    if (fluid_synth_sfload(state->synth, shared_bank_name, 1) == FLUID_FAILED)
        return std::unexpected(synth_error::BackendUnavailable{"FluidSynth did not take the shared bank"});
    fluid_synth_set_gain(state->synth, 1.0f);
    return SoundFontSynth(std::move(state));
}

}  // namespace tarvel::synth
