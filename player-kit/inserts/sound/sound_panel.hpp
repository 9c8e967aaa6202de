#pragma once
// The voice page of the piano, bass and guitar roles, drawn as hardware: a nameplate with the
// companion instrument's name and, beside it, either the standalone's insert strip or the plug-in's
// program selector (display with its popup of programs, encoder, bypass lever). The selector edits
// the take's sound in place and publishes it as a live edit; only the lever of a part scope's
// hosted insert asks for the insert action instead.

#include <memory>
#include <optional>
#include <span>

#include "player-core/hosting/programs/local_program_scan.hpp"
#include "player-kit/panel/shared/panel.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Called by the performance view while the voice page shows and the role is not the drums.
void show_sound_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                      ActionSlot& slot);

// Where the panel keeps the role's program scan in the toolkit memory (created on first use,
// removed only by "Refresh presets").
[[nodiscard]] ui::WidgetId program_scan_id(const ui::Context& context, player::PartRole role);
using ProgramScanHandle = std::shared_ptr<player::LocalProgramScan>;

// A program chosen in this frame: an entry of the list, or the direct sound (no entry).
struct ProgramChoice {
    std::optional<std::size_t> entry;
    friend bool operator==(const ProgramChoice&, const ProgramChoice&) = default;
};

// The popup's contents over the list: the rows and the refresh button.
void show_program_list(ui::Region& popup, ui::Rect display, const PlayerView& view, const player::SoundPatch& patch,
                       std::span<const player::LocalProgram> programs, std::optional<ProgramChoice>& choice);
// The direct row, then every program under its group header ("Factory presets", "My presets").
void show_program_rows(ui::Region& popup, const PlayerView& view, const player::SoundPatch& patch,
                       std::span<const player::LocalProgram> programs, std::optional<ProgramChoice>& choice);
// One program's row; true when it was clicked.
[[nodiscard]] bool show_program_row(ui::Region& popup, const player::LocalProgram& program,
                                    const player::SoundPatch& patch);

}  // namespace tarvel::player_kit
