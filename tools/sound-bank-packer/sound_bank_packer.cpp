// Build-time packer of the built-in drum kit: takes one drum preset out of a General MIDI SoundFont,
// makes a drum-only SF2 of it (four presets over one copy of the samples, presets 1 to 3 nudged in
// tuning and level so alternating strokes differ audibly), levels it so that the loudest full-velocity
// hit times the kit's part gain stays under the soft-clip knee, and packs it as an "MSF2FL01"
// container: zlib-compressed metadata and a FLAC sample track. It also writes the plain SF2 and a
// header with the sizes and both SHA-256 digests, so that nothing the build embeds is typed in.

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "player-core/library/packing/pack_soundfont.hpp"
#include "synth-core/soundfont/file/soundfont_reader.hpp"

namespace {

using namespace tarvel::synth;
using Bytes = std::vector<std::uint8_t>;

struct Options {
    std::string source;
    int bank = 128;
    int preset = 0;
    std::string preset_name;
    std::string bank_name;
    double part_gain = 6.0;
    double knee = 0.82;
    std::string container;
    std::string soundfont;
    std::string header;
    std::string symbol;
};

// Nudges of presets 1 to 3 against preset 0: cents of fine tune and raw attenuation units.
struct Variant {
    int cents;
    int attenuation;
};
constexpr Variant variants[] = {{0, 0}, {3, 4}, {-3, 7}, {5, 2}};

constexpr int zero_points_after_sample = 46;
constexpr int level_check_rate = 48000;
constexpr double level_margin = 0.95;

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

Options parse_options(int argc, char** argv) {
    Options o;
    std::map<std::string, std::string*> texts{{"--source", &o.source},       {"--preset-name", &o.preset_name},
                                              {"--bank-name", &o.bank_name}, {"--container", &o.container},
                                              {"--soundfont", &o.soundfont}, {"--header", &o.header},
                                              {"--symbol", &o.symbol}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (auto it = texts.find(key); it != texts.end()) *it->second = value;
        else if (key == "--bank") o.bank = std::stoi(value);
        else if (key == "--preset") o.preset = std::stoi(value);
        else if (key == "--part-gain") o.part_gain = std::stod(value);
        else if (key == "--knee") o.knee = std::stod(value);
        else fail("unknown option " + key);
    }
    if (o.source.empty() || o.container.empty() || o.soundfont.empty() || o.header.empty() || o.symbol.empty())
        fail(
            "usage: sound-bank-packer --source SF2 --container OUT --soundfont OUT --header OUT --symbol NAME "
            "[--bank N --preset N --preset-name TEXT --bank-name TEXT --part-gain G --knee K]");
    return o;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path);
}

std::uint16_t remapped(std::map<std::uint16_t, std::uint16_t>& map, std::uint16_t old_index) {
    return map.try_emplace(old_index, static_cast<std::uint16_t>(map.size())).first->second;
}

// The source preset's instruments and samples, renumbered in order of first use; every sample keeps
// its own points followed by the zero points SF2 asks for, and its loop clamped into it.
SoundFontBank extract_kit(const SoundFontBank& source, const Options& o) {
    const auto preset = std::ranges::find_if(
        source.presets, [&](const SoundFontPreset& p) { return p.bank == o.bank && p.preset == o.preset; });
    if (preset == source.presets.end()) fail(fmt::format("no preset {}:{} in {}", o.bank, o.preset, o.source));

    SoundFontBank kit;
    kit.version_major = 2;
    kit.version_minor = 1;
    std::map<std::uint16_t, std::uint16_t> instrument_map, sample_map;
    std::vector<SoundFontZone> preset_zones = preset->zones;
    for (SoundFontZone& zone : preset_zones)
        for (SoundFontGenerator& g : zone.generators)
            if (g.oper == generator::instrument) g.amount = remapped(instrument_map, g.amount);
    std::vector<std::uint16_t> instrument_order(instrument_map.size());
    for (auto [old_index, new_index] : instrument_map) instrument_order[new_index] = old_index;
    for (std::uint16_t old_index : instrument_order) {
        SoundFontInstrument instrument = source.instruments.at(old_index);
        for (SoundFontZone& zone : instrument.zones)
            for (SoundFontGenerator& g : zone.generators)
                if (g.oper == generator::sample_id) g.amount = remapped(sample_map, g.amount);
        kit.instruments.push_back(std::move(instrument));
    }
    std::vector<std::uint16_t> sample_order(sample_map.size());
    for (auto [old_index, new_index] : sample_map) sample_order[new_index] = old_index;
    for (std::uint16_t old_index : sample_order) {
        SoundFontSampleHeader header = source.sample_headers.at(old_index);
        if (header.end > source.samples.size() || header.start >= header.end) fail("unusable sample " + header.name);
        const auto start = static_cast<std::uint32_t>(kit.samples.size());
        kit.samples.insert(kit.samples.end(), source.samples.begin() + header.start,
                           source.samples.begin() + header.end);
        kit.samples.insert(kit.samples.end(), zero_points_after_sample, 0);
        const auto clamp_point = [&](std::uint32_t point) {
            return std::clamp(point, header.start, header.end) - header.start + start;
        };
        header.loop_start = clamp_point(header.loop_start);
        header.loop_end = clamp_point(header.loop_end);
        header.end = header.end - header.start + start;
        header.start = start;
        if (auto link = sample_map.find(header.sample_link); link != sample_map.end() && header.sample_link != 0) {
            header.sample_link = link->second;
        } else {
            header.sample_link = 0;
            header.sample_type = 1;
        }
        kit.sample_headers.push_back(std::move(header));
    }

    for (int n = 0; n < 4; ++n) {
        SoundFontPreset copy{fmt::format("{} {}", o.preset_name, n + 1),
                             static_cast<std::uint16_t>(n),
                             static_cast<std::uint16_t>(o.bank),
                             0,
                             0,
                             0,
                             preset_zones};
        kit.presets.push_back(std::move(copy));
    }
    kit.info.push_back({{'i', 's', 'n', 'g'}, "EMU8000"});
    kit.info.push_back({{'I', 'N', 'A', 'M'}, o.bank_name});
    for (const SoundFontInfoText& text : source.info)
        if (std::string_view(text.id.data(), 4) == "ICOP") kit.info.push_back(text);
    kit.info.push_back({{'I', 'C', 'M', 'T'},
                        fmt::format("Preset {}:{} \"{}\" of {}", o.bank, o.preset, preset->name,
                                    std::filesystem::path(o.source).filename().string())});
    kit.info.push_back({{'I', 'S', 'F', 'T'}, "Tarvel sound-bank packer"});
    return kit;
}

std::int32_t signed_amount(const SoundFontGenerator& g) { return static_cast<std::int16_t>(g.amount); }

// Adds a preset-level offset to a local zone: the zone's own value, else the global zone's, plus
// the offset; a new generator goes before the instrument, which must stay last.
void offset_generator(SoundFontZone& zone, const SoundFontZone* global, std::uint16_t oper, int offset) {
    if (offset == 0) return;
    auto own = std::ranges::find(zone.generators, oper, &SoundFontGenerator::oper);
    if (own != zone.generators.end()) {
        own->amount = static_cast<std::uint16_t>(signed_amount(*own) + offset);
        return;
    }
    int base = 0;
    if (global)
        if (auto g = std::ranges::find(global->generators, oper, &SoundFontGenerator::oper);
            g != global->generators.end())
            base = signed_amount(*g);
    const auto instrument = std::ranges::find(zone.generators, generator::instrument, &SoundFontGenerator::oper);
    zone.generators.insert(instrument, {oper, static_cast<std::uint16_t>(base + offset)});
}

void apply_variants(SoundFontBank& kit) {
    for (std::size_t n = 0; n < kit.presets.size(); ++n) {
        auto& zones = kit.presets[n].zones;
        const SoundFontZone* global =
            !zones.empty() && !zone_names(zones.front(), generator::instrument) ? &zones.front() : nullptr;
        for (SoundFontZone& zone : zones) {
            if (!zone_names(zone, generator::instrument)) continue;
            offset_generator(zone, global, generator::fine_tune, variants[n].cents);
            offset_generator(zone, global, generator::initial_attenuation, variants[n].attenuation);
        }
    }
}

void silent_log(int, const char*, void*) {}

// The loudest sample of any full-velocity hit on any key of any preset, rendered by FluidSynth's
// own loader and voices on the channel the kit plays on.
double loudest_hit(const SoundFontBank& kit, const std::string& scratch_path) {
    write_file(scratch_path, write_soundfont_records(kit));
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, silent_log, nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", level_check_rate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, scratch_path.c_str(), 1) == FLUID_FAILED) fail("FluidSynth cannot load the kit");
    std::vector<float> left(64), right(64);
    double peak = 0.0;
    for (const SoundFontPreset& preset : kit.presets) {
        for (int key = 0; key < 128; ++key) {
            fluid_synth_system_reset(synth);
            fluid_synth_program_change(synth, 9, preset.preset);
            fluid_synth_noteon(synth, 9, key, 127);
            for (int block = 0; block < level_check_rate / 64; ++block) {
                fluid_synth_write_float(synth, 64, left.data(), 0, 1, right.data(), 0, 1);
                for (int i = 0; i < 64; ++i)
                    peak = std::max({peak, double{std::fabs(left[i])}, double{std::fabs(right[i])}});
                if (fluid_synth_get_active_voice_count(synth) == 0) break;
            }
        }
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    std::filesystem::remove(scratch_path);
    return peak;
}

void scale_samples(SoundFontBank& kit, double factor) {
    for (std::int16_t& s : kit.samples)
        s = static_cast<std::int16_t>(std::clamp<long>(std::lround(s * factor), -32768, 32767));
}

struct Packed {
    Bytes container;
    std::uint32_t sample_offset;
};

// The container of the written SF2: its sample points start right after the "smpl" chunk header.
Packed pack(std::span<const std::uint8_t> soundfont, const SoundFontBank& kit) {
    const std::string_view text(reinterpret_cast<const char*>(soundfont.data()), soundfont.size());
    const auto sdta = text.find("sdtasmpl");
    if (sdta == std::string_view::npos) fail("written SF2 lacks its smpl chunk");
    const auto sample_offset = static_cast<std::uint32_t>(sdta + 4 + 8);
    const auto sample_bytes = static_cast<std::uint32_t>(kit.samples.size() * 2);
    return {tarvel::player::pack_soundfont(soundfont, sample_offset, sample_bytes), sample_offset};
}

std::string header_text(const Options& o, const Packed& packed, std::span<const std::uint8_t> soundfont,
                        double factor) {
    return fmt::format(
        "#pragma once\n"
        "// Generated by the sound-bank packer from {} (preset {}:{}); levelled by {:.6f}. Do not edit.\n\n"
        "#include <cstdint>\n#include <string_view>\n\n"
        "namespace tarvel::generated {{\n\n"
        "inline constexpr std::uint32_t {}_container_size = {};\n"
        "inline constexpr std::uint32_t {}_total_size = {};\n"
        "inline constexpr std::uint32_t {}_sample_offset = {};\n"
        "inline constexpr std::string_view {}_container_sha256 = \"{}\";\n"
        "inline constexpr std::string_view {}_soundfont_sha256 = \"{}\";\n\n"
        "}}  // namespace tarvel::generated\n",
        std::filesystem::path(o.source).filename().string(), o.bank, o.preset, factor, o.symbol,
        packed.container.size(), o.symbol, soundfont.size(), o.symbol, packed.sample_offset, o.symbol,
        tarvel::player::sha256_hex(packed.container), o.symbol, tarvel::player::sha256_hex(soundfont));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        const Bytes source_bytes = read_file(options.source);
        auto source = read_soundfont_records(source_bytes);
        if (!source) fail(options.source + ": " + source.error());
        SoundFontBank kit = extract_kit(*source, options);
        apply_variants(kit);
        const double peak = loudest_hit(kit, options.container + ".unlevelled.sf2");
        if (peak <= 0.0) fail("the kit makes no sound");
        const auto loudest_point = std::ranges::max(kit.samples, {}, [](std::int16_t s) { return std::abs(int{s}); });
        const double headroom = 32767.0 / std::max(1, std::abs(int{loudest_point}));
        const double factor = std::min(options.knee / options.part_gain * level_margin / peak, headroom);
        scale_samples(kit, factor);
        const Bytes soundfont = write_soundfont_records(kit);
        const Packed packed = pack(soundfont, kit);
        write_file(options.soundfont, soundfont);
        write_file(options.container, packed.container);
        const std::string header = header_text(options, packed, soundfont, factor);
        write_file(options.header, std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sound-bank-packer: %s\n", error.what());
        return 1;
    }
}
