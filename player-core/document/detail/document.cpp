/*
 * Supplies default settings for a part, decides whether a document fits that part, edits the takes
 * inside it, and converts kit channels to stereo gains. validate_document is the gate: it compares
 * the header fields with the profile, runs settings_valid on each take, then measures the chart to
 * check the variations against its length. The editing functions work on one Settings and do not
 * run that gate, so their result is only judged when the document is next validated.
 */
#include "player-core/document/document.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/program_name.hpp"
#include "base-core/text.hpp"
#include "base-core/unit_range.hpp"
#include "player-core/chart/chord_chart.hpp"

namespace tarvel::player {
namespace {

using base::in_unit_range;

bool channel_in_range(const Channel& channel) {
    return channel.db >= -60 && channel.db <= 12 && channel.pan >= -100 && channel.pan <= 100;
}

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Charts are nearly always ASCII, which is UTF-8 as it stands; only the others are decoded.
bool is_utf8_chart(std::string_view chart) { return is_ascii(chart) || base::is_valid_utf8(chart); }

// A chart that starts with a printable ASCII byte is not blank; only the others need trimming,
// which walks back over all trailing white space.
bool is_blank_chart(std::string_view chart) {
    if (!chart.empty() && chart.front() > ' ' && chart.front() < '\x7F') return false;
    return base::is_blank(chart);
}

// Both ranges are half-open, so equal ends count as inside: 4 to 8 lies inside 0 to 8, while 6 to
// 10 does not.
bool lies_inside(const Beats& inner, const Beats& outer) {
    return inner.first >= outer.first && inner.end <= outer.end;
}

}  // namespace

Settings new_default_settings(const PartProfile& profile) {
    const ScenePreset& scene = profile.scenes[0];
    return Settings{
        .chart = std::string(profile.default_chart),
        .bpm = profile.default_bpm,
        .scene = 0,
        .style = std::nullopt,
        .density = scene.density,
        .effort = scene.effort,
        .hand = HandPosition::Natural,
        .shaping = Shaping{},
        .sound = Sound{},
        .take = 0,
        .variations = {},
    };
}

Document new_default_document(const PartProfile& profile) {
    const Settings settings = new_default_settings(profile);
    return Document{
        .version = 1,
        .role = profile.part,
        .takes = {settings, settings},
        .alternate = false,
        .level = 0.85f,
        .follow = true,
    };
}

bool is_valid_program_name(const SoundPatch& patch) {
    const auto* factory = std::get_if<FactoryPatch>(&patch);
    return factory == nullptr || base::is_valid_factory_program_name(factory->name);
}

// A part may only carry the half of the sound it uses: drums take the direct patch with channels
// in range, any other part needs an untouched kit and a valid patch name.
bool sound_valid_for_part(const Sound& sound, PartRole part) {
    if (part == PartRole::Drums) {
        return std::holds_alternative<DirectPatch>(sound.patch) &&
               std::ranges::all_of(sound.kit.channels, channel_in_range);
    }
    return sound.kit == KitMix{} && is_valid_program_name(sound.patch);
}

bool is_default_sound(const Sound& sound) { return sound == Sound{}; }

bool settings_valid(const Settings& settings, const PartProfile& profile) {
    // A chart that is not UTF-8 could be written but never read back: refuse it like any bad text.
    return settings.variations.size() <= max_variations && settings.chart.size() <= max_chart_bytes &&
           is_utf8_chart(settings.chart) && !is_blank_chart(settings.chart) && settings.bpm >= min_chart_bpm &&
           settings.bpm <= max_chart_bpm && settings.scene <= 2 && in_unit_range(settings.shaping.balance) &&
           in_unit_range(settings.shaping.ring) && in_unit_range(settings.density) && in_unit_range(settings.effort) &&
           sound_valid_for_part(settings.sound, profile.part);
}

std::expected<void, std::string> validate_document(const Document& document, const PartProfile& profile) {
    if (document.version != 1 || document.role != profile.part || !in_unit_range(document.level)) {
        return std::unexpected("Incompatible performance");
    }
    std::optional<ChartMeasure> first_chart;
    for (const Settings& take : document.takes) {
        if (!settings_valid(take, profile)) return std::unexpected("Invalid controls");
        // Both takes often play one chart; within the limits settings_valid checked, a chart
        // measures the same at any tempo.
        auto chart = first_chart && take.chart == document.takes[0].chart
                         ? std::expected<ChartMeasure, std::string>(*first_chart)
                         : measure_chord_chart(take.chart, take.bpm);
        if (!chart) return std::unexpected(chart.error());
        if (!first_chart) first_chart = *chart;
        // Whole beats only, as the division drops a partial beat. The end is exclusive, so a chart
        // of 16 beats accepts a region ending at 16 and refuses one ending at 20.
        const std::uint64_t beats = chart->length_ticks / chart->ticks_per_quarter;
        for (const Variation& variation : take.variations) {
            if (variation.beats.first >= variation.beats.end || variation.beats.end > beats) {
                return std::unexpected("Region outside the chart");
            }
        }
    }
    return {};
}

std::optional<std::string_view> effective_style_id(const Settings& settings, const PartProfile& profile) {
    // Checked even when a style was chosen, and it keeps the index into the profile's scenes in
    // range.
    if (settings.scene > 2) return std::nullopt;
    if (!settings.style) return profile.scenes[settings.scene].style_id;
    return arranger::builtin_style_id(*settings.style);
}

std::expected<void, std::string> apply_take_request(Settings& settings, std::optional<Beats> range) {
    // New variations go to the back, so the last one carries the latest number: with take 3 and a
    // last variation at 5, the next take is 6.
    const std::uint32_t last = settings.variations.empty() ? settings.take : settings.variations.back().take;
    const std::uint32_t take = last + 1;  // wraps, as take numbers only select seeds
    if (!range) {
        settings.variations.clear();
        settings.take = take;
        return {};
    }
    if (range->first >= range->end || range->end > max_take_request_beat) {
        return std::unexpected("Select complete beats");
    }
    const auto inside = [&](const Variation& variation) { return lies_inside(variation.beats, *range); };
    // A full list can still take the request if at least one region lies inside it, since that
    // region is erased before the new one is added.
    if (settings.variations.size() >= max_variations && std::ranges::none_of(settings.variations, inside)) {
        return std::unexpected("Too many individual regions");
    }
    // Regions that only overlap the request stay: asking for 0 to 8 drops 0 to 4, keeps 6 to 10,
    // and appends 0 to 8.
    std::erase_if(settings.variations, inside);
    settings.variations.push_back(Variation{.beats = *range, .take = take});
    return {};
}

void replace_chart_text(Settings& settings, std::string_view text) {
    // Setting the same text keeps the variations; different text drops them, since their beats
    // refer to the old chart.
    if (settings.chart == text) return;
    settings.chart = std::string(text);
    settings.variations.clear();
}

std::array<StereoGain, kit_channel_count> kit_channel_gains(const std::array<Channel, kit_channel_count>& channels) {
    const bool any_solo = std::ranges::any_of(channels, &Channel::solo);
    std::array<StereoGain, kit_channel_count> gains{};
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const Channel& channel = channels[i];
        // Mute wins over solo, and -60 dB counts as silence. A skipped channel keeps its
        // value-initialized gain.
        if (channel.mute || channel.db < -59 || (any_solo && !channel.solo)) continue;
        // Decibels to amplitude: 0 dB gives 1, -6 dB about 0.5 and 12 dB about 3.98.
        const float gain = std::pow(10.0f, static_cast<float>(std::min<int>(channel.db, 12)) / 20.0f);
        // Clamping keeps both square roots real. At centre each side gets the full gain; at pan
        // 100 the left gets 0 and the right about 1.414 times the gain, so the sum of squares
        // stays the same.
        const float pan = static_cast<float>(std::clamp<int>(channel.pan, -100, 100)) / 100.0f;
        gains[i] = StereoGain{gain * std::sqrt(1.0f - pan), gain * std::sqrt(1.0f + pan)};
    }
    return gains;
}

}  // namespace tarvel::player
