#include "synth-core/soundfont/synth/detail/voice_plan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

namespace tarvel::synth::detail {
namespace {

constexpr float emu_attenuation_factor = 0.4f;  // FluidSynth's (and the EMU chips') reading of cB
constexpr std::uint16_t rom_sample = 0x8000;
constexpr std::size_t most_zone_modulators = 64;
// The highest rate recordings are made at (768 kHz converters). A header above it is damaged: played,
// its phase step would pass a short loop many times an output frame, and FluidSynth wraps a loop
// one length a pass, so a single voice could take seconds a buffer.
constexpr std::uint32_t highest_sample_rate = 768000;

enum class Level { Preset, Instrument };

// Generators SF2 does not define (unused and reserved operators, and FluidSynth's internal ones).
bool undefined_generator(std::uint16_t oper) {
    constexpr std::uint16_t unused[] = {14, 18, 19, 20, 42, 49, 55};
    return oper >= GEN_PITCH || std::ranges::find(unused, oper) != std::end(unused);
}

// Generators that only an instrument zone may carry (sample offsets, key and velocity overrides,
// sample mode, exclusive class, root key).
bool instrument_only_generator(std::uint16_t oper) {
    constexpr std::uint16_t instrument_only[] = {GEN_STARTADDROFS,
                                                 GEN_ENDADDROFS,
                                                 GEN_STARTLOOPADDROFS,
                                                 GEN_ENDLOOPADDROFS,
                                                 GEN_STARTADDRCOARSEOFS,
                                                 GEN_ENDADDRCOARSEOFS,
                                                 GEN_STARTLOOPADDRCOARSEOFS,
                                                 GEN_KEYNUM,
                                                 GEN_VELOCITY,
                                                 GEN_ENDLOOPADDRCOARSEOFS,
                                                 GEN_SAMPLEMODE,
                                                 GEN_EXCLUSIVECLASS,
                                                 GEN_OVERRIDEROOTKEY};
    return std::ranges::find(instrument_only, oper) != std::end(instrument_only);
}

struct ParsedZone {
    ZoneRange range;
    GeneratorValues generators;
    std::optional<std::uint16_t> link;  // instrument (preset level) or sample (instrument level)
    std::vector<fluid_mod_t*> modulators;
};

// SF2 2.01 order rules: a key range only first, a velocity range only before other generators, the
// instrument or sample last (anything after it is ignored); a repeated generator keeps the last.
void read_generators(const SoundFontZone& zone, Level level, ParsedZone& parsed) {
    const std::uint16_t terminal = level == Level::Preset ? generator::instrument : generator::sample_id;
    int order = 0;
    for (const SoundFontGenerator& g : zone.generators) {
        const int low = g.amount & 0xFF, high = g.amount >> 8;
        if (g.oper == generator::key_range) {
            if (order == 0) parsed.range.key_low = low, parsed.range.key_high = high, order = 1;
            continue;
        }
        if (g.oper == generator::velocity_range) {
            if (order <= 1) parsed.range.velocity_low = low, parsed.range.velocity_high = high, order = 2;
            continue;
        }
        if (g.oper == terminal) {
            parsed.link = g.amount;
            return;
        }
        order = 2;
        if (undefined_generator(g.oper) || g.oper == generator::instrument || g.oper == generator::sample_id) continue;
        if (level == Level::Preset && instrument_only_generator(g.oper)) continue;
        const auto amount = static_cast<float>(static_cast<std::int16_t>(g.amount));
        parsed.generators.value[g.oper] = g.oper == GEN_ATTENUATION ? amount * emu_attenuation_factor : amount;
        parsed.generators.set.set(g.oper);
    }
}

struct Source {
    int index;
    int flags;
    bool known_type;
};

Source read_source(std::uint16_t source) {
    int flags = (source & (1 << 7)) ? FLUID_MOD_CC : FLUID_MOD_GC;
    if (source & (1 << 8)) flags |= FLUID_MOD_NEGATIVE;
    if (source & (1 << 9)) flags |= FLUID_MOD_BIPOLAR;
    const int type = (source >> 10) & 63;
    constexpr int curves[] = {FLUID_MOD_LINEAR, FLUID_MOD_CONCAVE, FLUID_MOD_CONVEX, FLUID_MOD_SWITCH};
    if (type < 4) flags |= curves[type];
    return {source & 127, flags, type < 4};
}

bool valid_source(const Source& s, bool primary) {
    if (s.flags & FLUID_MOD_CC) {
        const int cc = s.index;
        return !(cc == 0 || cc == 6 || (cc >= 32 && cc <= 63) || (cc >= 98 && cc <= 101) || cc >= 120);
    }
    constexpr int general[] = {FLUID_MOD_NONE,          FLUID_MOD_VELOCITY,        FLUID_MOD_KEY,
                               FLUID_MOD_KEYPRESSURE,   FLUID_MOD_CHANNELPRESSURE, FLUID_MOD_PITCHWHEEL,
                               FLUID_MOD_PITCHWHEELSENS};
    if (primary && s.index == FLUID_MOD_NONE) return false;  // a modulator without a source does nothing
    return std::ranges::find(general, s.index) != std::end(general);
}

// The zone's modulators as FluidSynth imports them: unknown curves and transforms disable one;
// invalid sources and linked modulators drop it; of identical ones the last stays; at most 64.
std::vector<fluid_mod_t*> read_modulators(const SoundFontZone& zone, VoicePlan& plan) {
    std::vector<fluid_mod_t*> kept;
    for (std::size_t i = 0; i < zone.modulators.size(); ++i) {
        const SoundFontModulator& m = zone.modulators[i];
        const Source primary = read_source(m.source), secondary = read_source(m.amount_source);
        if ((m.destination & 0x8000) || !valid_source(primary, true) || !valid_source(secondary, false)) continue;
        double amount = m.amount;
        if (!primary.known_type || !secondary.known_type || m.transform != 0) amount = 0.0;
        int secondary_flags = secondary.flags;
        if (!(secondary_flags & FLUID_MOD_CC) && secondary.index == FLUID_MOD_NONE)
            secondary_flags &= ~FLUID_MOD_BIPOLAR;
        OwnedModulator mod(new_fluid_mod());
        fluid_mod_set_source1(mod.get(), primary.index, primary.flags);
        fluid_mod_set_source2(mod.get(), secondary.index, secondary_flags);
        fluid_mod_set_dest(mod.get(), m.destination);
        fluid_mod_set_amount(mod.get(), amount);
        kept.push_back(mod.get());
        plan.modulators.push_back(std::move(mod));
    }
    std::vector<fluid_mod_t*> unique;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const bool repeated_later =
            std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(i) + 1, kept.end(),
                        [&](fluid_mod_t* later) { return fluid_mod_test_identity(kept[i], later); });
        if (!repeated_later) unique.push_back(kept[i]);
    }
    if (unique.size() > most_zone_modulators) unique.resize(most_zone_modulators);
    return unique;
}

ParsedZone parse_zone(const SoundFontZone& zone, Level level, VoicePlan& plan) {
    ParsedZone parsed;
    read_generators(zone, level, parsed);
    parsed.modulators = read_modulators(zone, plan);
    return parsed;
}

std::optional<SampleSpan> sample_span(const SoundFontBank& bank, const SoundFontSampleHeader& header) {
    if ((header.sample_type & rom_sample) || header.sample_rate == 0 || header.sample_rate > highest_sample_rate)
        return std::nullopt;
    if (header.end > bank.samples.size() || std::uint64_t{header.start} + 4 > header.end) return std::nullopt;
    const std::uint32_t frames = header.end - header.start;
    const std::int64_t readable = static_cast<std::int64_t>(bank.samples.size()) - header.start;
    std::int64_t loop_start = std::int64_t{header.loop_start} - header.start;
    std::int64_t loop_end = std::int64_t{header.loop_end} - header.start;
    if (loop_start > loop_end) std::swap(loop_start, loop_end);
    if (loop_start < 0 || loop_start > readable) loop_start = 0;
    if (loop_end < 0 || loop_end > readable) loop_end = frames;
    // An unpitched sample (255) plays at its own pitch on key 60.
    const int root_key = header.original_pitch > 127 ? 60 : header.original_pitch;
    return SampleSpan{frames, static_cast<std::uint32_t>(loop_start), static_cast<std::uint32_t>(loop_end),
                      header.sample_rate, root_key};
}

// One sample header of a synthesizer over the bank's shared points, for a header whose span is
// usable. FluidSynth's voice-off optimisation needs only the loudest point of the loop (it scans
// the loop for its peak), so the header is optimised over a one-point loop on that point, found
// once per bank, and then given its real loop: the same figure as a scan of the whole loop,
// without rescanning it for every synth.
OwnedSample make_sample(const SoundFontBank& bank, const SoundFontSampleHeader& header, const SampleSpan& span,
                        std::uint32_t loudest) {
    OwnedSample sample(new_fluid_sample());
    if (!sample) return nullptr;
    auto* points = const_cast<short*>(bank.samples.data() + header.start);  // FluidSynth only reads them
    fluid_sample_set_name(sample.get(), header.name.c_str());
    fluid_sample_set_sound_data(sample.get(), points, nullptr, span.frames, header.sample_rate, 0);
    const bool empty_loop = span.loop_start == span.loop_end;
    fluid_sample_set_loop(sample.get(), empty_loop ? span.loop_start : loudest,
                          empty_loop ? span.loop_start : loudest + 1);
    fluid_voice_optimize_sample(sample.get());
    fluid_sample_set_loop(sample.get(), span.loop_start, span.loop_end);
    fluid_sample_set_pitch(sample.get(), span.root_key, header.pitch_correction);
    return sample;
}

ZoneRange intersect(const ZoneRange& a, const ZoneRange& b) {
    return {std::max(a.key_low, b.key_low), std::min(a.key_high, b.key_high), std::max(a.velocity_low, b.velocity_low),
            std::min(a.velocity_high, b.velocity_high)};
}

InstrumentPlan plan_instrument(const SoundFontInstrument& instrument, const SoundFontBank& bank, VoicePlan& plan) {
    InstrumentPlan planned;
    for (std::size_t i = 0; i < instrument.zones.size(); ++i) {
        ParsedZone zone = parse_zone(instrument.zones[i], Level::Instrument, plan);
        if (!zone.link) {
            if (i == 0) planned.global_generators = zone.generators, planned.global_modulators = zone.modulators;
            continue;  // a zone without a sample elsewhere than first is ignored
        }
        const std::optional<SampleSpan> span = sample_span(bank, bank.sample_headers[*zone.link]);
        const auto sample = span ? std::optional<std::uint32_t>(*zone.link) : std::nullopt;
        planned.zones.push_back(
            {zone.range, zone.generators, std::move(zone.modulators), sample, span.value_or(SampleSpan{})});
    }
    std::ranges::reverse(planned.zones);
    return planned;
}

// What a voice of a zone can reach: its generators as the note-on sets them (the instrument's
// value, plus the preset's for the generators a preset may add to), and how far its modulators on
// a generator could move it (a modulator adds at most its amount).
class VoiceReach {
public:
    VoiceReach(const PresetPlan& preset, const PresetZone& preset_zone, const InstrumentZone& zone)
        : preset_(preset),
          preset_zone_(preset_zone),
          zone_(zone),
          modulators_{&zone.modulators, &preset_zone.instrument->global_modulators, &preset_zone.modulators,
                      &preset.global_modulators} {}

    [[nodiscard]] double value(int g) const {
        const auto i = static_cast<std::size_t>(g);
        const InstrumentPlan& instrument = *preset_zone_.instrument;
        double v = zone_.generators.set[i]               ? zone_.generators.value[i]
                   : instrument.global_generators.set[i] ? instrument.global_generators.value[i]
                                                         : 0.0;
        if (preset_zone_.generators.set[i]) v += preset_zone_.generators.value[i];
        else if (preset_.global_generators.set[i]) v += preset_.global_generators.value[i];
        return v;
    }

    [[nodiscard]] bool set(int g) const {
        const auto i = static_cast<std::size_t>(g);
        return zone_.generators.set[i] || preset_zone_.instrument->global_generators.set[i];
    }

    [[nodiscard]] double modulation(int g) const {
        double most = 0.0;
        for (const std::vector<fluid_mod_t*>* list : modulators_)
            for (const fluid_mod_t* mod : *list)
                if (fluid_mod_get_dest(mod) == g) most += std::abs(fluid_mod_get_amount(mod));
        return most;
    }

private:
    const PresetPlan& preset_;
    const PresetZone& preset_zone_;
    const InstrumentZone& zone_;
    std::array<const std::vector<fluid_mod_t*>*, 4> modulators_;
};

// The lowest a voice's read bound can fall: the header's point moved by its offset generators
// (fine plus 32768 points a coarse step, as FluidSynth truncates them) less all their modulators
// could take away, kept within the sample as FluidSynth keeps it.
std::int64_t lowest_point(const VoiceReach& reach, std::int64_t header_point, int fine, int coarse,
                          std::int64_t highest) {
    const auto offset = [&](int g) { return static_cast<std::int64_t>(reach.value(g)); };
    const auto modulation = [&](int g) { return static_cast<std::int64_t>(std::ceil(reach.modulation(g))); };
    const std::int64_t point =
        header_point + offset(fine) + 32768 * offset(coarse) - modulation(fine) - 32768 * modulation(coarse);
    return std::clamp<std::int64_t>(point, 0, highest);
}

// The most cents above its recorded pitch a voice of the zone can play at over the keys it takes:
// key scaling from the root, tuning, the pitch depths of its LFOs and envelope, all of them with
// their modulators, and the pitch wheel's default range, with a semitone over for the correction.
double highest_cents(const VoiceReach& reach, const SampleSpan& span, const ZoneRange& keys) {
    const auto magnitude = [&](int g) { return std::abs(reach.value(g)) + reach.modulation(g); };
    const double root = reach.set(GEN_OVERRIDEROOTKEY) && reach.value(GEN_OVERRIDEROOTKEY) >= 0
                            ? reach.value(GEN_OVERRIDEROOTKEY)
                            : span.root_key;
    const bool fixed_key = reach.set(GEN_KEYNUM) && reach.value(GEN_KEYNUM) >= 0;
    const double low = fixed_key ? reach.value(GEN_KEYNUM) : std::max(keys.key_low, 0);
    const double high = fixed_key ? reach.value(GEN_KEYNUM) : std::min(keys.key_high, midi_keys - 1);
    const double scale = reach.set(GEN_SCALETUNE) ? magnitude(GEN_SCALETUNE) : 100.0 + reach.modulation(GEN_SCALETUNE);
    constexpr double wheel_cents = 200.0, correction_cents = 100.0;
    return scale * std::max(std::abs(low - root), std::abs(high - root)) + 100.0 * magnitude(GEN_COARSETUNE) +
           magnitude(GEN_FINETUNE) + magnitude(GEN_MODLFOTOPITCH) + magnitude(GEN_VIBLFOTOPITCH) +
           magnitude(GEN_MODENVTOPITCH) + wheel_cents + correction_cents;
}

// Whether a voice of this zone can be left to FluidSynth as written (see Playback). Real banks keep
// their loops and ends far from a sample's first points and step through a loop in far fewer
// points than it has, so they always play as written.
Playback playback(const PresetPlan& preset, const PresetZone& preset_zone, const VoiceZone& voice_zone) {
    const InstrumentZone& zone = *voice_zone.zone;
    const VoiceReach reach(preset, preset_zone, zone);
    constexpr std::int64_t first_safe_end = 2, first_safe_loop_end = 3;
    const std::int64_t last = std::int64_t{zone.span.frames} - 1;
    // Start and end (or the loop's points) swap when out of order: the bound is the larger of the two.
    if (lowest_point(reach, last, GEN_ENDADDROFS, GEN_ENDADDRCOARSEOFS, last) < first_safe_end) return Playback::silent;
    const std::int64_t loop_end =
        lowest_point(reach, zone.span.loop_end, GEN_ENDLOOPADDROFS, GEN_ENDLOOPADDRCOARSEOFS, last + 1);
    const std::int64_t loop_start =
        lowest_point(reach, zone.span.loop_start, GEN_STARTLOOPADDROFS, GEN_STARTLOOPADDRCOARSEOFS, last + 1);
    // The step against FluidSynth's lowest output rate bounds it at every rate. Modulators on the
    // loop's points could shrink it to two points (under two it does not loop).
    constexpr double lowest_output_rate = 8000.0, most_loops_a_step = 64.0;
    const double step = std::exp2(highest_cents(reach, zone.span, voice_zone.range) / 1200.0) * zone.span.sample_rate /
                        lowest_output_rate;
    const bool loop_modulated = reach.modulation(GEN_STARTLOOPADDROFS) + reach.modulation(GEN_STARTLOOPADDRCOARSEOFS) +
                                    reach.modulation(GEN_ENDLOOPADDROFS) + reach.modulation(GEN_ENDLOOPADDRCOARSEOFS) !=
                                0.0;
    const double shortest_loop =
        loop_modulated ? 2.0 : std::max<double>(2.0, static_cast<double>(std::abs(loop_end - loop_start)));
    const bool loop_overrun = std::max(loop_start, loop_end) < first_safe_loop_end;
    if (!loop_overrun && step <= most_loops_a_step * shortest_loop) return Playback::as_written;
    // A modulator on the sample mode could loop the voice again whatever its generator says.
    const bool mode_modulated = reach.modulation(GEN_SAMPLEMODE) != 0.0;
    return mode_modulated ? Playback::silent : Playback::unlooped;
}

// A drum preset has dozens of zones, each for a key or two: a note-on looks at its key's alone.
// Each zone goes into the buckets of the keys it holds, in walk order: counted first, then placed.
void index_zones_by_key(PresetPlan& preset) {
    const auto each_keyed_zone = [&](auto&& visit) {
        for (std::size_t p = 0; p < preset.zones.size(); ++p) {
            const PresetZone& zone = preset.zones[p];
            for (std::size_t v = 0; v < zone.voice_zones.size(); ++v) {
                const ZoneRange& range = zone.voice_zones[v].range;  // within the preset zone's keys
                for (int key = std::max(range.key_low, 0); key <= std::min(range.key_high, midi_keys - 1); ++key)
                    visit(static_cast<std::size_t>(key),
                          KeyedZone{static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(v)});
            }
        }
    };
    std::array<std::uint32_t, midi_keys + 1> next{};
    each_keyed_zone([&](std::size_t key, KeyedZone) { ++next[key + 1]; });
    for (std::size_t key = 0; key < midi_keys; ++key) next[key + 1] += next[key];
    preset.key_starts = next;
    preset.keyed_zones.resize(next[midi_keys]);
    each_keyed_zone([&](std::size_t key, KeyedZone keyed) { preset.keyed_zones[next[key]++] = keyed; });
}

PresetPlan plan_preset(const SoundFontPreset& preset, VoicePlan& plan) {
    PresetPlan planned{preset.name, preset.bank, preset.preset, {}, {}, {}, {}, {}};
    for (std::size_t i = 0; i < preset.zones.size(); ++i) {
        ParsedZone zone = parse_zone(preset.zones[i], Level::Preset, plan);
        if (!zone.link) {
            if (i == 0) planned.global_generators = zone.generators, planned.global_modulators = zone.modulators;
            continue;
        }
        PresetZone planned_zone{
            zone.range, zone.generators, std::move(zone.modulators), &plan.instruments[*zone.link], {}};
        for (const InstrumentZone& instrument_zone : planned_zone.instrument->zones) {
            if (!instrument_zone.sample) continue;
            VoiceZone voice_zone{&instrument_zone, intersect(zone.range, instrument_zone.range)};
            voice_zone.playback = playback(planned, planned_zone, voice_zone);
            planned_zone.voice_zones.push_back(voice_zone);
        }
        planned.zones.push_back(std::move(planned_zone));
    }
    std::ranges::reverse(planned.zones);
    index_zones_by_key(planned);
    return planned;
}

// The largest magnitude among the points, from their highest and their lowest: two reductions the
// compiler vectorises on 16-bit lanes, where magnitudes would need 32-bit ones (|-32768| is 32768).
int peak_magnitude(std::span<const std::int16_t> points) {
    std::int16_t high = 0;
    std::int16_t low = 0;
    for (const std::int16_t point : points) {
        high = std::max(high, point);
        low = std::min(low, point);
    }
    return std::max(int{high}, -int{low});
}

// The index of the first point of the largest magnitude, in one pass over the points: the loops
// of a bank hold most of its megabytes, so a second pass would read them from memory again. Each
// block's peak is taken apart, the first block to reach the highest is kept, and only that block
// is then searched point by point.
std::size_t first_loudest_point(std::span<const std::int16_t> points) {
    constexpr std::size_t block = 256;
    int peak = -1;
    std::size_t peak_block = 0;
    for (std::size_t at = 0; at < points.size(); at += block) {
        const int block_peak = peak_magnitude(points.subspan(at, std::min(block, points.size() - at)));
        if (block_peak > peak) {
            peak = block_peak;
            peak_block = at;
        }
    }
    const auto held = points.subspan(peak_block, std::min(block, points.size() - peak_block));
    const auto is_peak = [peak](std::int16_t point) { return std::abs(int{point}) == peak; };
    return peak_block + static_cast<std::size_t>(std::ranges::find_if(held, is_peak) - held.begin());
}

}  // namespace

std::vector<std::uint32_t> loudest_loop_points(const SoundFontBank& bank) {
    std::vector<std::uint32_t> loudest;
    loudest.reserve(bank.sample_headers.size());
    for (const SoundFontSampleHeader& header : bank.sample_headers) {
        const std::optional<SampleSpan> span = sample_span(bank, header);
        std::uint32_t at = span ? span->loop_start : 0;
        if (span && span->loop_end > span->loop_start) {
            const auto loop =
                std::span(bank.samples).subspan(header.start + span->loop_start, span->loop_end - span->loop_start);
            at = span->loop_start + static_cast<std::uint32_t>(first_loudest_point(loop));
        }
        loudest.push_back(at);
    }
    return loudest;
}

std::shared_ptr<const VoicePlan> build_voice_plan(const SoundFontBank& bank) {
    auto plan = std::make_shared<VoicePlan>();
    plan->loudest = loudest_loop_points(bank);
    plan->instruments.reserve(bank.instruments.size());
    for (const SoundFontInstrument& instrument : bank.instruments)
        plan->instruments.push_back(plan_instrument(instrument, bank, *plan));
    for (const SoundFontPreset& preset : bank.presets) plan->presets.push_back(plan_preset(preset, *plan));
    return plan;
}

std::optional<SynthSamples> make_synth_samples(const SoundFontBank& bank, const VoicePlan& plan) {
    SynthSamples samples;
    samples.reserve(bank.sample_headers.size());
    for (std::size_t i = 0; i < bank.sample_headers.size(); ++i) {
        const SoundFontSampleHeader& header = bank.sample_headers[i];
        const std::optional<SampleSpan> span = sample_span(bank, header);
        if (!span) {
            samples.push_back(nullptr);
            continue;
        }
        OwnedSample sample = make_sample(bank, header, *span, plan.loudest[i]);
        if (!sample) return std::nullopt;
        samples.push_back(std::move(sample));
    }
    return samples;
}

}  // namespace tarvel::synth::detail
