/*
 * Stands in for the plug-in's engine behind an editor, drawing one small page and answering each
 * pass with a report of what the pass changed. The page's level lives in two places, the engine's
 * own copy and a shared output level, and every pass reconciles them in both directions. A mutex
 * guards the recorded calls, the level and the wake flag, because tests read them from another
 * thread than the one running the passes.
 */
#include "test-support/vst_editor/test_editor_engine.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "plugin-kit/editor/editor_pass.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::test_support {

void TestEditorEngine::set_ui_flags(ui::Context& context, bool first, std::uint8_t theme) {
    if (theme != vst::ui_theme_keep)
        context.set_theme(theme == vst::ui_theme_dark ? ui::Theme::dark : ui::Theme::light);
    std::scoped_lock lock(mutex_);
    flags_.push_back({first, theme});
    // Kept only on the first call and held weakly, so it expires with its owners and wake_editor
    // can tell that the editor is gone.
    if (first) wake_ = vst::editor_wake_flag(context);
}

bool TestEditorEngine::wake_editor() const {
    std::weak_ptr<std::atomic<bool>> wake;
    {
        std::scoped_lock lock(mutex_);
        wake = wake_;
    }
    // A successful lock keeps the flag alive until the store is done, even if its other owners let
    // go meanwhile.
    const auto flag = wake.lock();
    if (!flag) return false;
    flag->store(true);
    return true;
}

vst::UiFrameReport TestEditorEngine::run_ui_frame(ui::Region& root) {
    passes_.fetch_add(1);
    std::scoped_lock lock(mutex_);
    const float host_level = level_->target_gain();
    // With the button up the page follows the host. While it is held the dragged value stands, so
    // a host change cannot pull the bar from under the pointer.
    if (!root.context().interaction().primary_down()) document_level_ = host_level;
    ui::Painter painter = root.painter();
    const ui::FontChoice font{};
    painter.rect(test_page_menu_row, 0.0f, {40, 44, 52, 255}, {});
    painter.text({8, 5}, font, "instrument-menus", {230, 230, 230, 255});

    const ui::Response bar =
        root.interact(test_page_level_bar, ui::widget_id("test-level"), ui::Sense::clicks_and_drags());
    const auto pointer = root.context().interaction().pointer();
    if (bar.pointer_down_on && pointer) {
        // The bar spans 40 to 440, so a pointer at x = 240 gives (240 - 40) / 400 = 0.5. A drag
        // past either end is clamped to 0 or 1.
        const float x = (pointer->x - test_page_level_bar.min.x) / test_page_level_bar.width();
        document_level_ = std::clamp(x, 0.0f, 1.0f);
    }
    painter.rect(test_page_level_bar, 3.0f, {70, 70, 80, 255}, {});
    ui::Rect filled = test_page_level_bar;
    filled.max.x = filled.min.x + filled.width() * document_level_;
    painter.rect(filled, 3.0f, {255, 119, 103, 255}, {});
    painter.text({40, 80}, font, fmt::format("Level {:.2f}", document_level_), {230, 230, 230, 255});

    const ui::Response chart = root.interact(test_page_chart_button, ui::widget_id("test-chart"), ui::Sense::clicks());
    painter.rect(test_page_chart_button, 4.0f,
                 chart.hovered ? ui::Color32{90, 90, 120, 255} : ui::Color32{60, 60, 90, 255}, {});
    painter.text({48, 206}, font, "G | D/F# | Em C | D", {230, 230, 230, 255});
    if (chart.clicked) root.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
    if (bar.hovered) root.context().interaction().set_cursor(ui::CursorIcon::resize_horizontal);

    vst::UiFrameReport report;
    report.document_changed = chart.clicked ? 1 : 0;
    chart_edits_ += report.document_changed;
    report.level = document_level_;
    // Compared with the value read at the start of the pass, so a drag that holds still reports no
    // change on the next pass.
    report.level_changed = document_level_ != host_level ? 1 : 0;
    // The host answers performEdit by setting the parameter, which the player reads back as the
    // shared level; the stand-in takes that step itself.
    if (report.level_changed != 0) level_->set_target_gain(document_level_);
    return report;
}

std::vector<UiFlagsCall> TestEditorEngine::flags_calls() const {
    std::scoped_lock lock(mutex_);
    return flags_;
}

float TestEditorEngine::document_level() const {
    std::scoped_lock lock(mutex_);
    return document_level_;
}

TestEditorBinding new_test_editor_binding() {
    auto level = player::new_output_level();
    auto engine = std::make_unique<TestEditorEngine>(level);
    // Taken before the move empties the unique pointer; it is usable only as long as the cell
    // keeps the engine.
    TestEditorEngine* raw = engine.get();
    return {std::make_shared<vst::EngineCell>(std::move(engine)), raw, level,
            std::make_shared<std::atomic<std::uint8_t>>(1), std::make_shared<std::atomic<std::uint8_t>>(0)};
}

}  // namespace tarvel::test_support
