/*
 * Turns the sound panel's band, the take's patch and the player view into geometry, encoder
 * positions and texts, keeping no state between calls. matching_program is the shared lookup:
 * encoder_position shifts its index by one to leave room for the direct sound, and
 * sound_value_text uses it to find a label. The position then goes through encoder_step, which
 * applies one frame's input to it. Texts come back as views into the catalog, the player view or
 * the program list, so those must outlive the result.
 */
#include "player-kit/inserts/sound/detail/sound_rules.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/invariant.hpp"

namespace tarvel::player_kit {
namespace {

constexpr SoundCompanion piano_companion{"serif", player::CompanionKind::Nemvar};
constexpr SoundCompanion bass_companion{"script", player::CompanionKind::Gralvo};
constexpr SoundCompanion guitar_companion{"script", player::CompanionKind::Fennor};

std::string_view text_of(const PlayerView& view, std::string_view key) {
    return olvan::catalog_text(view.catalog, key);
}

}  // namespace

// Returns references to the namespace constants, so a caller may keep them. Drums break out of the
// switch into the invariant failure, as would a role value outside the four cases.
const SoundCompanion& sound_companion(player::PartRole role) {
    switch (role) {
        case player::PartRole::Keys:
            return piano_companion;
        case player::PartRole::Bass:
            return bass_companion;
        case player::PartRole::Guitar:
            return guitar_companion;
        case player::PartRole::Drums:
            break;
    }
    base::invariant_failure("rack model");
}

SoundPanelLayout sound_panel_layout(ui::Rect band) {
    SoundPanelLayout l;
    const float h = band.min.x + 15, f = band.min.y + 8, r = band.max.x - 15, g = band.max.y - 8;
    l.inner_left = h;
    l.inner_top = f;
    l.inner_right = r;
    l.inner_bottom = g;
    const float m = h + 0.25f * (r - h);
    l.split = m;
    // The nameplate stays 12 points clear of both sides of its column. In an 800 by 200 band the
    // column runs from 15 to 207.5, so w is 84.25 and the plate spans x 27 to 195.5 and y 69.5 to
    // 114.5.
    const float c = (h + m) / 2, w = (m - h - 24) / 2, e = (f + g) / 2 - 8;
    l.nameplate = {{c - w, e - 22.5f}, {c + w, e + 22.5f}};
    l.source_line = {{h + 12, f + (g - f) / 2 + 17}, {m - 12, f + (g - f) / 2 + 34}};
    l.strip = {{m + 4, f}, {r, g}};

    const float left = m + 20, right = r - 20, top = f + 6, bottom = g - 6;
    const float width = right - left, q = (top + bottom) / 2;
    const float display_right = right - 0.36f * width;
    const float s = std::min(0.56f * (bottom - top), 95.0f);
    l.display = {{left, q - s / 2}, {display_right, q + s / 2}};
    l.encoder = {{display_right + 9, top}, {right - 0.153f * width, bottom}};
    float room = std::min(bottom - top, l.encoder.width());
    if (std::isnan(l.encoder.width())) room = bottom - top;
    l.encoder_diameter = std::clamp(room - 28, 32.0f, 68.0f);
    // The factor 0.153 also ends the encoder's rectangle, so both uses must change together to
    // keep the 7 points between encoder and lever.
    l.lever = {{right - 0.153f * width + 7, top}, {right, bottom}};
    l.lever_centre = {(l.lever.min.x + right) / 2, q};
    l.lever_label = {{l.lever.min.x, q + 24}, {right, q + 42}};
    return l;
}

std::optional<std::size_t> matching_program(std::span<const player::LocalProgram> programs,
                                            const player::SoundPatch& patch) {
    // Leaving before the search means that no list entry can match the direct sound.
    if (std::holds_alternative<player::DirectPatch>(patch)) return std::nullopt;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (programs[i].patch == patch) return i;
    }
    return std::nullopt;
}

std::size_t encoder_position(std::span<const player::LocalProgram> programs, const player::SoundPatch& patch) {
    const auto match = matching_program(programs, patch);
    // A program missing from the list also gives 0, so the position alone does not prove that the
    // patch is direct.
    return match ? *match + 1 : 0;
}

// Pointer input is exclusive, while a key step is applied on top of its result: a click from 2
// together with a step up gives 4 if there are that many programs. Pass a position no greater than
// count, because without input it comes back unchanged.
std::size_t encoder_step(std::size_t position, std::size_t count, const EncoderInput& input) {
    std::size_t p = position;
    if (input.double_click) {
        p = 0;
    } else if (input.click) {
        p = (position + 1) % (count + 1);
    } else if (input.dragged) {
        float k = std::round((input.drag.x - input.drag.y) / 9.0f);
        if (std::isnan(k)) k = 0;
        // The sum is signed and clamped before the conversion: a start of 1 moved by -2 gives -1,
        // which std::size_t cannot hold.
        const double moved = static_cast<double>(input.drag_start) + static_cast<double>(k);
        p = static_cast<std::size_t>(std::clamp(moved, 0.0, static_cast<double>(count)));
    }
    if (input.key_delta > 0.0f && p < count) ++p;
    if (input.key_delta < 0.0f && p > 0) --p;
    return p;
}

std::vector<ProgramHeader> program_headers(std::span<const player::LocalProgram> programs) {
    std::vector<ProgramHeader> headers;
    bool user_header = false;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const bool user = std::holds_alternative<player::UserPatch>(programs[i].patch);
        if (i == 0 || (user && !user_header)) headers.push_back({i, user});
        user_header = user_header || user;
    }
    return headers;
}

const InsertStatusView* insert_override(const PlayerView& view, const player::Sound& sound) {
    // A bypassed insert still qualifies. The pointer aims into the view and is valid only while
    // its insert stays in place.
    if (!view.insert || is_own_performance(view) || !player::is_default_sound(sound)) return nullptr;
    return &*view.insert;
}

std::string_view track_tone_label(const PlayerView& view) {
    if (is_own_performance(view)) return text_of(view, "dry");
    if (view.insert) {
        if (view.insert->loaded_caption) return *view.insert->loaded_caption;
        if (view.insert->loaded_name) return *view.insert->loaded_name;
    }
    return text_of(view, "trackTone");
}

std::string_view sound_source_text(const PlayerView& view, const player::SoundPatch& patch) {
    if (std::holds_alternative<player::UserPatch>(patch)) return text_of(view, "yourSounds");
    if (std::holds_alternative<player::FactoryPatch>(patch)) return text_of(view, "factorySounds");
    return text_of(view, is_own_performance(view) ? "dry" : "trackTone");
}

std::string_view sound_value_text(const PlayerView& view, std::span<const player::LocalProgram> programs,
                                  const player::SoundPatch& patch, bool scanning) {
    if (const auto match = matching_program(programs, patch)) return programs[*match].label;
    if (!std::holds_alternative<player::DirectPatch>(patch)) {
        return text_of(view, scanning ? "thinking" : "unavailableTone");
    }
    return track_tone_label(view);
}

}  // namespace tarvel::player_kit
