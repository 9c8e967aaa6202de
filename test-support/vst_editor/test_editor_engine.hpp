#pragma once
// The editor's tests drive a page they can reason about: a top row (the menus' place), a level bar
// that a drag sets (the document's level, reported against the host's level as the player does), a
// button that changes the document, and text. It counts the calls the editor makes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player-core/stream/render/output_level.hpp"
#include "plugin-kit/engine/plugin_engine.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::test_support {

// Where the page's controls are, in points.
inline constexpr ui::Rect test_page_menu_row{{0, 0}, {1080, 26}};
inline constexpr ui::Rect test_page_level_bar{{40, 100}, {440, 130}};
inline constexpr ui::Rect test_page_chart_button{{40, 200}, {200, 230}};

struct UiFlagsCall {
    bool first;
    std::uint8_t theme;
    friend bool operator==(const UiFlagsCall&, const UiFlagsCall&) = default;
};

class TestEditorEngine final : public vst::PluginEngine {
public:
    explicit TestEditorEngine(std::shared_ptr<player::OutputLevel> level) : level_(std::move(level)) {}

    std::optional<player::RenderEngine> create_renderer(std::uint32_t) override { return std::nullopt; }
    std::optional<std::string> save_state() override { return std::nullopt; }
    bool load_state(std::span<const std::uint8_t>) override { return false; }
    void set_ui_flags(ui::Context& context, bool first, std::uint8_t theme) override;
    vst::UiFrameReport run_ui_frame(ui::Region& body) override;

    // Read by tests between passes (the editor's thread writes them under the engine lock).
    [[nodiscard]] std::vector<UiFlagsCall> flags_calls() const;
    [[nodiscard]] int passes() const { return passes_.load(); }
    [[nodiscard]] float document_level() const;
    // What a worker thread of the player does through its repaint notifier: wakes the editor, if it
    // still exists. True when an editor was there to wake.
    bool wake_editor() const;

private:
    std::shared_ptr<player::OutputLevel> level_;
    mutable std::mutex mutex_;
    std::vector<UiFlagsCall> flags_;
    std::weak_ptr<std::atomic<bool>> wake_;
    float document_level_ = 0.85f;
    std::uint32_t chart_edits_ = 0;
    std::atomic<int> passes_{0};
};

// A bound engine cell for one test editor, with its level and flags.
struct TestEditorBinding {
    std::shared_ptr<vst::EngineCell> cell;
    TestEditorEngine* engine;
    std::shared_ptr<player::OutputLevel> level;
    vst::SharedFlag follow;
    vst::SharedFlag reset;
};
[[nodiscard]] TestEditorBinding new_test_editor_binding();

}  // namespace tarvel::test_support
