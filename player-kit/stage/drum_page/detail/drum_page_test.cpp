/*
 * Runs the whole drum page in a scripted panel and checks it from outside, through the
 * accessibility tree and the actions it emits. The last test leaves the page aside and compares
 * the playhead readings of stage, pulse, ring and strip across loops. Page tests change the view
 * or the settings first and then run a frame, since the tree shows only what the latest frame
 * drew.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "player-kit/panel/display/clock/display_pages.hpp"
#include "player-kit/panel/indicators/indicators.hpp"
#include "player-kit/stage/drum_page/drum_page.hpp"
#include "player-kit/stage/pulse/pulse_screens.hpp"
#include "player-kit/stage/widget/stage_widget.hpp"
#include "test-support/panel_script/panel_script.hpp"
#include "test-support/panel_script/player_views.hpp"

namespace tarvel::player_kit {
namespace {

// The script's callback captures `this` and reads the members anew on each run, so a test may
// change them between frames. A Page must stay where it was built: a copy's callback would still
// point at the original.
struct Page {
    PlayerView view = testing::drum_view();
    WorkingSettings working = testing::drum_settings();
    PerformancePanels panels = drum_page_panels();
    std::vector<PlayerAction> actions;
    testing::PanelScript script{[this](ui::Region& root) {
        if (ActionSlot action = show_instrument_scroll(root, view, working, panels)) actions.push_back(*action);
    }};

    // Runs a frame first, so the labels reflect changes made to the view since the last one.
    std::vector<std::string> labels() {
        script.frame();
        std::vector<std::string> out;
        for (const ui::AccessNode& n : script.context().interaction().access_tree()) out.push_back(n.label);
        return out;
    }
    // Runs no frame itself and reads the tree as the last one left it; null when no node has the
    // label.
    const ui::AccessNode* node(std::string_view label) {
        for (const ui::AccessNode& n : script.context().interaction().access_tree()) {
            if (n.label == label) return &n;
        }
        return nullptr;
    }
};

bool contains(const std::vector<std::string>& labels, std::string_view label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(DrumPage, AccessibilityOfTheDefaultPage) {
    Page page;
    page.view.score = testing::opening_take();
    std::vector<std::string> labels = page.labels();
    for (std::string_view expected :
         {"Tempo 106", "Output", "New take", "Compare takes", "Mood", "Shells \u00B7 Cymbals", "Show individual notes",
          "Style \u00B7 Classic Rock",
          "Acoustic drums \u00B7 Tap or glide across the instrument to audition without recording."}) {
        EXPECT_TRUE(contains(labels, expected)) << expected;
    }
    const ui::AccessNode* output = page.node("Output");
    ASSERT_NE(output, nullptr);
    // A missing number counts as 0 and fails here.
    EXPECT_NEAR(output->number.value_or(0), 0.85, 1e-6);
    bool chart_field = false;
    for (const ui::AccessNode& n : page.script.context().interaction().access_tree()) {
        // Role, hint and text must all match on one and the same node.
        chart_field |=
            n.role == ui::AccessRole::text_edit && n.hint == "Chords" && n.text_value == "G | D/F# | Em C | D";
    }
    EXPECT_TRUE(chart_field);
}

// The expected texts come from the view's own catalogue, so rewording a translation doesn't break
// the test. The final check that the English label is gone shows that the language really changed.
TEST(DrumPage, LabelsFollowTheLanguage) {
    Page page;
    page.view = testing::drum_view(olvan::Language::de);
    std::vector<std::string> labels = page.labels();
    const olvan::TextCatalog& de = page.view.catalog;
    EXPECT_TRUE(contains(labels, fmt::format("{} 106", olvan::catalog_text(de, "tempo"))));
    EXPECT_TRUE(contains(labels, olvan::catalog_text(de, "take")));
    EXPECT_TRUE(contains(labels, olvan::catalog_text(de, "compare")));
    EXPECT_TRUE(contains(labels, olvan::catalog_text(de, "mood")));
    EXPECT_FALSE(contains(labels, "New take"));
}

TEST(DrumPage, PlayAndTheKitThroughTheWholePage) {
    Page page;
    page.view.score = testing::opening_take();
    page.script.frame();
    // The transport's play button and the kit's bass drum, where the page puts them at 1080 × 694.
    ui::Rect transport{{14, 1}, {1066, 102}};
    // Rebuilds the button's place from the transport's width: xs = 14 + 352.42 + 5 = 371.42 and k
    // = 1066 − 8 − 371.42 = 686.58, so the click lands near (423.9, 42).
    float xs = transport.min.x + 0.335f * transport.width() + 5, k = transport.max.x - 8 - xs;
    page.script.click({xs + 0.0765f * k, transport.center().y - 9.5f});
    ASSERT_FALSE(page.actions.empty());
    EXPECT_EQ(page.actions.back(), PlayerAction{action::TogglePlay{}});
    // Set before the click because the expected velocity of 126 depends on it.
    page.working.settings.effort = 1.0f;
    ui::Rect stage{{26, 111}, {1054, 321.494f}};
    ui::Rect kit = stage.shrink(1);
    // The kit is the stage inset by 1, so this point is about (540, 250.4).
    page.script.click({kit.center().x, kit.min.y + 0.664f * kit.height()});
    EXPECT_EQ(page.actions.back(), (PlayerAction{action::Audition{sync::AuditionNote{350, 36, 0, 126, 0}}}));
}

TEST(DrumPage, TheThirdLoopReadsAsTheFirst) {
    std::shared_ptr<const player::PreparedScore> score = testing::opening_take();
    double loop = static_cast<double>(score->length_ticks) / score->ticks_per_beat;
    // With more than 4 beats, one subtraction is enough to wrap even x = 5.5 plus half a loop.
    ASSERT_GT(loop, 4.0);
    for (double x : {0.0, 1.25, 5.5, loop - 0.75}) {
        // `first` is wrapped into the first loop; `later` is the same musical place whole loops
        // on. With a loop of 16 beats, x = 5.5 gives 13.5 and 45.5, while x = 15.25 gives 7.25 and
        // 55.25.
        double first = x + 0.5 * loop - (x + 0.5 * loop >= loop ? loop : 0), later = x + 2.5 * loop;
        StageRecord a = stage_record_for(testing::drum_view(), 0.5f), b = a;
        a.score = b.score = score;
        a.playing = b.playing = true;
        a.position = first;
        b.position = later;
        for (std::uint8_t drum : {36, 38, 42, 49, 51}) {
            // Compares event pointers, which works because both records share one score.
            EXPECT_EQ(sounding_event_for_drum(a, drum), sounding_event_for_drum(b, drum)) << x << " drum " << int(drum);
        }
        EXPECT_EQ(pulse_bar(*score, playhead_beats(*score, first, PlayheadRule::wrap)),
                  pulse_bar(*score, playhead_beats(*score, later, PlayheadRule::wrap)));
        // The ring takes the raw position without a playhead rule, so it has to wrap by itself.
        EXPECT_EQ(ring_bar(*score, first).levels, ring_bar(*score, later).levels);
        EXPECT_EQ(strip_position_text("Performance", *score, first, PlayheadRule::wrap),
                  strip_position_text("Performance", *score, later, PlayheadRule::wrap));
    }
    // The opening take glows somewhere in its third loop.
    StageRecord r = stage_record_for(testing::drum_view(), 0.5f);
    r.score = score;
    r.playing = true;
    // The comparisons above would also hold if nothing ever sounded, so this counts samples that
    // do. Quarter-beat steps give four per beat; more than a quarter of them must find a note.
    int sounding = 0;
    for (double beat = 2 * loop; beat < 3 * loop; beat += 0.25) {
        r.position = beat;
        sounding += sounding_event_for_drum(r, std::nullopt) != nullptr;
    }
    EXPECT_GT(sounding, static_cast<int>(loop));
}

}  // namespace
}  // namespace tarvel::player_kit
