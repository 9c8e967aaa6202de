#pragma once
// What the sound panel decides without drawing: the companion instrument of each role, where the
// panel's parts lie in its band, which program the take's patch names, the encoder's position and
// how input moves it, the insert override of a part scope, and the texts of the source line and
// the display.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "player-core/hosting/programs/local_program_scan.hpp"
#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit {

// The companion instrument of a part role; role 2 (drums) has none and stops with "rack model".
struct SoundCompanion {
    std::string_view nameplate_family;  // a studio font family
    player::CompanionKind kind;
};
[[nodiscard]] const SoundCompanion& sound_companion(player::PartRole role);

// The band's frame, nameplate and the plug-in layout's selector parts (points).
struct SoundPanelLayout {
    float inner_left = 0, inner_top = 0, inner_right = 0, inner_bottom = 0;  // h, f, l, g
    float split = 0;                                                         // m
    ui::Rect nameplate{};
    ui::Rect source_line{};
    ui::Rect strip{};  // the insert strip of the standalone layout
    ui::Rect display{};
    ui::Rect encoder{};
    float encoder_diameter = 0;
    ui::Rect lever{};
    ui::Vec2 lever_centre{};
    ui::Rect lever_label{};
};
[[nodiscard]] SoundPanelLayout sound_panel_layout(ui::Rect band);

// The first program whose patch is the take's (same kind, same name or digest); none for direct.
[[nodiscard]] std::optional<std::size_t> matching_program(std::span<const player::LocalProgram> programs,
                                                          const player::SoundPatch& patch);
// Position 0 is the direct sound, k + 1 the program k.
[[nodiscard]] std::size_t encoder_position(std::span<const player::LocalProgram> programs,
                                           const player::SoundPatch& patch);

// What the encoder got this frame, in the order it is read.
struct EncoderInput {
    bool double_click = false;
    bool click = false;  // a primary click or a keyboard activation
    bool dragged = false;
    std::size_t drag_start = 0;  // the position when the drag began
    ui::Vec2 drag{};             // the pointer's total travel since the press
    float key_delta = 0.0f;      // the focused control's keyboard step, 0 for none
};
// The new position in 0..count: double click direct, click the next (after the last, direct),
// drags one program per 9 points right or up, and one program per key step whatever its size.
[[nodiscard]] std::size_t encoder_step(std::size_t position, std::size_t count, const EncoderInput& input);

// Where the popup puts a group header: before the first program, and before the first user program
// when no user header came yet. Each entry is (program index, true for "My presets").
struct ProgramHeader {
    std::size_t before = 0;
    bool user = false;
    friend bool operator==(const ProgramHeader&, const ProgramHeader&) = default;
};
[[nodiscard]] std::vector<ProgramHeader> program_headers(std::span<const player::LocalProgram> programs);

// The hosted insert the lever acts on in a part scope whose take keeps the default sound.
[[nodiscard]] const InsertStatusView* insert_override(const PlayerView& view, const player::Sound& sound);

// The name of the direct sound: "Direct" in the own performance, else the insert's caption or name,
// else "Track sound".
[[nodiscard]] std::string_view track_tone_label(const PlayerView& view);
// The source line above the display: the kind of program the take plays.
[[nodiscard]] std::string_view sound_source_text(const PlayerView& view, const player::SoundPatch& patch);
// The display's value: the program's name, "Preparing" or "Unavailable · playing direct" for a
// program the list lacks, else the direct sound's name.
[[nodiscard]] std::string_view sound_value_text(const PlayerView& view, std::span<const player::LocalProgram> programs,
                                                const player::SoundPatch& patch, bool scanning);

}  // namespace tarvel::player_kit
