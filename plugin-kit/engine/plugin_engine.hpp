#pragma once
// What the plug-in's VST3 objects ask of the application state behind them: the five operations
// through which the object, its audio set-up, its state methods and its editor drive the player,
// and the shared records the audio thread reaches without the engine's lock. The player is the
// one implementation; the objects know only this header, so they sit below the product.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "player-core/stream/render/output_level.hpp"
#include "player-core/stream/render/render_engine.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::ui {
class Context;
class Region;
}  // namespace tarvel::ui

namespace tarvel::vst {

// What one editor pass reports to the host bridge.
struct UiFrameReport {
    std::uint8_t document_changed = 0;  // 0 or 1: takes, selected take or follow flag changed
    std::uint32_t level_changed = 0;    // 0 or 1: the document's level differs from the host's
    float level = 0.0f;                 // the document's level after the pass

    bool operator==(const UiFrameReport&) const = default;
};

// Themes `set_ui_flags` takes: light, dark, or keep the one the player has.
inline constexpr std::uint8_t ui_theme_light = 0;
inline constexpr std::uint8_t ui_theme_dark = 1;
inline constexpr std::uint8_t ui_theme_keep = 2;

// The plug-in's engine. Every call is made with the engine cell's lock held; failures are empty
// results or false, their texts dropped. Destroying it tears the player down (its workers joined).
class PluginEngine {
public:
    virtual ~PluginEngine() = default;

    // A renderer at a whole-hertz rate, returned once the session has prepared its performance.
    virtual std::optional<player::RenderEngine> create_renderer(std::uint32_t sample_rate) = 0;
    // The document's JSON, at most 32768 bytes.
    virtual std::optional<std::string> save_state() = 0;
    // True when the document was loaded and is in force after the session settled.
    virtual bool load_state(std::span<const std::uint8_t> bytes) = 0;
    // Fonts, palette and repaint wiring for an editor's toolkit context; `theme` is one of the
    // ui_theme values.
    virtual void set_ui_flags(ui::Context& context, bool first, std::uint8_t theme) = 0;
    // One pass of the player's interface inside the editor's root region.
    virtual UiFrameReport run_ui_frame(ui::Region& body) = 0;
};

// The engine behind a lock that remembers a holder which left by a fault: a poisoned cell fails
// every later operation. Shared by the plug-in object and its editor.
struct EngineCell {
    explicit EngineCell(std::unique_ptr<PluginEngine> engine) : engine(std::move(engine)) {}

    vst3host::PoisonMutex mutex;
    std::unique_ptr<PluginEngine> engine;
};

// A shared flag byte that the audio thread reads without a lock.
using SharedFlag = std::shared_ptr<std::atomic<std::uint8_t>>;

// What the instance constructor hands to a new plug-in object: the engine, and the level and follow
// flag that the player also holds, and a fresh reset flag that carries stops to the audio thread.
struct EngineBinding {
    std::shared_ptr<EngineCell> engine;
    std::shared_ptr<player::OutputLevel> level;
    SharedFlag follow;
    SharedFlag reset;
};

// The factory's instance constructor: a new engine binding, or nothing when it cannot be built.
using EngineConstructor = std::function<std::optional<EngineBinding>()>;

}  // namespace tarvel::vst
