#pragma once
// The three facts of the GUI toolkit that the player's actions need: whether the pointer is still
// held on a control, the palette's dark flag (and installing a palette), and the language store.
// The window shell implements it over its toolkit context; headless callers and tests fake it.

#include <cstdint>

namespace tarvel::shell {

class PlayerToolkit {
public:
    virtual ~PlayerToolkit() = default;
    // The primary pointer is still held down in this pass's input (a live drag).
    [[nodiscard]] virtual bool pointer_held() const = 0;
    // The dark-mode flag of the toolkit's current style.
    [[nodiscard]] virtual bool dark_mode() const = 0;
    // Installs the player palette, dark or light.
    virtual void apply_player_theme(bool dark) = 0;
    // Stores the UI kit's language byte as the active language.
    virtual void set_language(std::uint8_t language) = 0;
};

}  // namespace tarvel::shell
