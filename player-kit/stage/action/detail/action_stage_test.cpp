/*
 * Checks the piano stage from two sides: through the shell, where scripted pointer moves must
 * yield the right audition requests, and through the drawing alone, where the recorded shapes must
 * show the right labels and glow. Pointer positions come from the same geometry functions the
 * drawing uses, so the tests follow the layout when it changes, while velocities and labels are
 * fixed expectations.
 */
#include "player-kit/stage/action/action_stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "player-kit/stage/action/detail/keyboard_geometry.hpp"
#include "player-kit/stage/widget/stage_widget.hpp"
#include "test-support/panel_script/panel_script.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect stage{{20, 100}, {922, 402}};
// The stage inset by 1, which leaves 900 × 300. Key positions must be computed from this
// rectangle, not from `stage`, to match what is drawn.
constexpr ui::Rect drawing{{21, 101}, {921, 401}};
const ui::WidgetId stage_id = ui::widget_id("player-contact");
constexpr ui::Color32 accent = ui::rgb(0x3366FF);

// The array is static so the returned reference outlives the call; the next call rewrites it, so
// callers keep a copy. The pitch must lie in 36 to 84, because the search result is dereferenced
// directly.
const KeyShape& key_of(const KeyboardGeometry& g, std::uint8_t pitch) {
    static std::array<KeyShape, white_key_count + black_key_count> keys;
    keys = keyboard_keys(g);
    return *std::find_if(keys.begin(), keys.end(), [&](const KeyShape& k) { return k.pitch == pitch; });
}

TEST(ActionStage, PressesAndGlidesThroughTheShell) {
    StageRecord record;
    record.role = 0;
    record.effort = 0.5f;
    std::vector<sync::AuditionNote> requests;
    testing::PanelScript script{[&](ui::Region& root) {
        if (auto note = draw_bench_stage(record, root, stage, stage_id)) requests.push_back(*note);
    }};
    const KeyboardGeometry g = keyboard_geometry(drawing);
    const KeyShape d2 = key_of(g, 38);
    // The middle of D2 is clear of both neighbouring black keys, so even at the very top, where
    // depth is 0, the white key is the one struck.
    script.press({d2.rect.center().x, g.keys_top});
    script.move({d2.rect.center().x + 1, g.keys_top + 1});
    ASSERT_EQ(requests.size(), 1u) << "holding on a key sounds it once";
    EXPECT_EQ(requests[0], (sync::AuditionNote{620, 38, 0, 56, 0})) << "the key's top: round(28 + 56 × 0.5)";
    const KeyShape e2 = key_of(g, 40);
    // At the front edge depth is 1: 28 + 56 × 0.5 + 42 = 98.
    script.move({e2.rect.center().x, g.white_bottom});
    ASSERT_EQ(requests.size(), 2u) << "gliding onto the next white key";
    EXPECT_EQ(requests[1], (sync::AuditionNote{620, 40, 0, 98, 0})) << "its front is 42 louder";
    script.release();
    // The name board lies above `keys_top`, outside every key's rectangle, so the count must stay
    // at 2.
    script.press({d2.rect.center().x, g.board_centre});
    EXPECT_EQ(requests.size(), 2u) << "the name board plays nothing";
}

// One frame of the drawing alone, its shapes recorded.
ui::ShapeLog draw_once(const StageRecord& record, StageInput& input) {
    ui::ShapeLog log;
    ui::Painter painter(nullptr, drawing, 1.0f, nullptr, &log);
    testing::PanelScript script{[&](ui::Region& root) {
        // Each run starts the log afresh, so the result holds one drawing however many times the
        // script calls this.
        log.clear();
        draw_action_stage(root, painter, drawing, record, input);
    }};
    script.frame();
    return log;
}

std::vector<std::string> texts(const ui::ShapeLog& log) {
    std::vector<std::string> out;
    for (const ui::Shape& s : log) {
        if (s.kind == ui::Shape::Kind::text) out.push_back(s.text);
    }
    return out;
}

// Looks for the bar at the front of a lit white key. Its height is a difference of two floats near
// 2.3, hence the range instead of an exact comparison.
bool has_bar(const ui::ShapeLog& log, ui::Color32 colour) {
    return std::any_of(log.begin(), log.end(), [&](const ui::Shape& s) {
        return s.kind == ui::Shape::Kind::rect && s.fill == colour && s.rect.height() > 2.2f && s.rect.height() < 2.4f;
    });
}

TEST(ActionStage, OnlyTheCsCarryLabelsWhileNothingIsLit) {
    StageRecord record;
    record.role = 0;
    StageInput input;
    // The order is part of the check: white keys are painted left to right, so the pitches 36, 48,
    // 60, 72 and 84 give their names in that sequence.
    const auto labels = texts(draw_once(record, input));
    EXPECT_EQ(labels, (std::vector<std::string>{"C2", "C3", "C4", "C5", "C6"}));
}

TEST(ActionStage, LitKeysShowTheirNameAndGlowByWhoPlaysThem) {
    struct Case {
        const char* name;
        int voice;  // the score note's kind byte; -1: no score, lit by the last audition
        ui::Color32 glow;
    };
    // All cases light pitch 64, the E4. It is no C, so its name appears only if the key is lit,
    // and it is a white key, so it has the bar that `has_bar` seeks.
    for (const Case& c : {Case{"a left-hand note glows in the accent", 0, accent},
                          Case{"a note of another kind glows green", 1, ui::rgb(0x72E0BB)},
                          Case{"the last audition glows green", -1, ui::rgb(0x72E0BB)}}) {
        StageRecord record;
        record.role = 0;
        record.accent = accent;
        record.playing = true;
        StageInput input;
        if (c.voice >= 0) {
            record.score = std::make_shared<const player::PreparedScore>(test_support::finalized_score(
                player::PartRole::Keys, {test_support::note_event(0, 960, 64, c.voice)}, {}));
        } else {
            input.last_contact = sync::AuditionNote{620, 64, 0, 90, 0};
            input.flash = 0.5f;
        }
        const ui::ShapeLog log = draw_once(record, input);
        const auto labels = texts(log);
        EXPECT_NE(std::find(labels.begin(), labels.end(), "E4"), labels.end()) << c.name;
        EXPECT_TRUE(has_bar(log, c.glow)) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
