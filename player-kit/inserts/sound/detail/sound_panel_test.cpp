/*
 * Drives the sound panel through scripted frames and checks what ends up in the working settings
 * and the action slot. A fixture plants a finished scan under the panel's own storage key before
 * the first drawn frame, so the program list is known and no waiting is needed. Each drawn frame
 * clears the slot and records what was written. Tests then click, drag, type or pick a program and
 * read back the patch, the bypass, the recorded actions or the accessible nodes.
 */
#include "player-kit/inserts/sound/sound_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "player-kit/inserts/sound/detail/sound_rules.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "test-support/panel_script/panel_script.hpp"

namespace tarvel::player_kit {
namespace {

using player::LocalProgram;

constexpr ui::Rect band{{40, 300}, {840, 500}};  // 800 × 200

LocalProgram factory(std::string name) { return {name, player::FactoryPatch{name}}; }
LocalProgram user(std::string name, std::uint8_t first) {
    player::UserPatch patch;
    // One differing digest byte is enough to make two user patches unequal, which is what the
    // panel compares.
    patch.digest[0] = first;
    return {name, patch};
}
// The tests rely on this order: program k sits at encoder position k + 1, so "Upright" is 3,
// "Bright" is the last at 5, and 0 is direct.
std::vector<LocalProgram> five_programs() {
    return {factory("Felt"), factory("Grand"), factory("Upright"), user("Mine", 1), user("Bright", 2)};
}

// A scan that has already finished with these programs, on the real handle.
ProgramScanHandle finished_scan(std::vector<LocalProgram> programs) {
    ProgramScanHandle scan =
        player::start_program_scan_job([programs = std::move(programs)](const std::atomic<bool>&) { return programs; });
    while (!scan->finished()) std::this_thread::yield();
    return scan;
}

// The panel of the piano role driven through real frames; the scan is put in place before it draws.
struct SoundPage {
    PlayerView view;
    WorkingSettings working = new_working_settings(player::drum_part_profile);
    ActionSlot slot;
    std::vector<ActionSlot> written;  // one per frame that wrote something
    // Holds drawing back until the scan is planted. A frame drawn earlier would find no handle and
    // start a real scan of the machine's programs.
    bool drawing = false;
    testing::PanelScript script{[this](ui::Region& root) {
        if (!drawing) return;
        slot.reset();
        show_sound_panel(root, band, view, working, slot);
        if (slot) written.push_back(slot);
    }};

    explicit SoundPage(std::optional<std::vector<LocalProgram>> programs = five_programs(), bool plugin = true) {
        view.role = player::PartRole::Keys;
        view.plugin_mode = plugin;
        view.accent = {0x33, 0x99, 0xFF};
        view.catalog = player_catalog(olvan::Language::en);
        // Passing no list plants nothing, so any handle found afterwards was put there by the
        // panel itself.
        if (programs) script.context().memory().insert_temp(scan_id(), finished_scan(*programs));
        drawing = true;
        script.frame();
    }
    ui::WidgetId scan_id() { return program_scan_id(script.context(), view.role); }
    ProgramScanHandle scan() {
        return script.context().memory().get_temp<ProgramScanHandle>(scan_id()).value_or(nullptr);
    }
    player::Sound& sound() { return working.settings.sound; }
    SoundPanelLayout layout() const { return sound_panel_layout(band); }
    static ui::WidgetId id(std::string_view key) { return ui::widget_id("root").with(key); }
    // The rectangle of a control or popup row the toolkit reported this frame, by its label.
    std::optional<ui::Rect> node(std::string_view label) {
        // Matches the whole label and returns the first hit. The encoder is labelled "Choose a
        // sound" alone, while the display's label carries its value as well, so the two are told
        // apart.
        for (const ui::AccessNode& n : script.context().interaction().access_tree()) {
            if (n.label == label) return n.rect;
        }
        return std::nullopt;
    }
    // Draws a frame after the change, so the next input and the accessible nodes start from the
    // picked program.
    void pick(LocalProgram program) {
        sound().patch = program.patch;
        script.frame();
    }
};

bool is_live_edit(const ActionSlot& slot) { return slot && std::holds_alternative<action::LiveEdit>(*slot); }

TEST(SoundPanel, EncoderClicksStepThroughTheProgramsAndThenDirect) {
    SoundPage page;
    const ui::Vec2 encoder = page.layout().encoder.center();
    // Program 4 is position 5, the end of a list of five, so one click wraps round to 0, the
    // direct sound, and the next click goes on to program 0.
    page.pick(five_programs()[4]);
    page.sound().bypass = true;
    page.script.click(encoder);
    EXPECT_EQ(page.sound().patch, player::SoundPatch{player::DirectPatch{}}) << "after the last comes direct";
    EXPECT_FALSE(page.sound().bypass);
    ASSERT_EQ(page.written.size(), 1u);
    EXPECT_TRUE(is_live_edit(page.written[0]));
    // The pause is what makes the next click a single one; a double click would select the direct
    // sound again.
    page.script.wait(0.5);  // no double click
    page.script.click(encoder);
    EXPECT_EQ(page.sound().patch, five_programs()[0].patch);

    SoundPage keys;
    ASSERT_TRUE(keys.script.tab_to(SoundPage::id("program-encoder")));
    keys.script.key(ui::Key::enter);
    EXPECT_EQ(keys.sound().patch, five_programs()[0].patch) << "Enter on the focused encoder";
}

TEST(SoundPanel, ADoubleClickIsDirect) {
    SoundPage page;
    page.pick(five_programs()[2]);
    page.script.double_click(page.layout().encoder.center());
    EXPECT_EQ(page.sound().patch, player::SoundPatch{player::DirectPatch{}});
}

TEST(SoundPanel, DragsMoveOneProgramPerNinePoints) {
    struct Case {
        const char* name;
        ui::Vec2 travel;
        std::size_t position;  // from program 2 (position 3)
    };
    // Travel under the toolkit's 6-point drag threshold is a click (the steps of 4.4 and 4.5 points
    // are the rule's, checked in its own test).
    for (const Case& c :
         {Case{"13 points up", {0, -13}, 4}, Case{"22 points right", {22, 0}, 5}, Case{"far down", {0, 400}, 0}}) {
        SoundPage page;
        page.pick(five_programs()[2]);
        const ui::Vec2 from = page.layout().encoder.center();
        page.script.press(from);
        // Three moves spread the drag over several frames, so the result is right only if each one
        // counts from the remembered start and not from the position already reached.
        for (int step = 1; step <= 3; ++step) page.script.move(from + c.travel * (static_cast<float>(step) / 3));
        EXPECT_EQ(encoder_position(five_programs(), page.sound().patch), c.position) << c.name;
        page.script.release();
        // Checked again after the release, which must not be taken for a click and step once more.
        EXPECT_EQ(encoder_position(five_programs(), page.sound().patch), c.position) << c.name << ", released";
    }
}

TEST(SoundPanel, ShiftArrowRightMovesOneProgramAndStopsAtTheLast) {
    SoundPage page;
    page.pick(five_programs()[3]);
    ASSERT_TRUE(page.script.tab_to(SoundPage::id("program-encoder")));
    page.script.key(ui::Key::arrow_right, {.shift = true});
    EXPECT_EQ(page.sound().patch, five_programs()[4].patch);
    // Position 5 is the last, and unlike a click the key does not wrap round to the direct sound.
    page.script.key(ui::Key::arrow_right, {.shift = true});
    EXPECT_EQ(page.sound().patch, five_programs()[4].patch) << "at R it stays";
}

TEST(SoundPanel, TheDisplayOpensThePopupAndARowChoosesItsProgram) {
    SoundPage page;
    page.sound().bypass = true;
    page.script.click(page.layout().display.center());
    page.script.frame();  // the popup's sizing pass is behind it
    const auto row = page.node("Upright");
    ASSERT_TRUE(row) << "the popup lists the programs";
    page.script.click(row->center());
    EXPECT_EQ(page.sound().patch, five_programs()[2].patch);
    EXPECT_FALSE(page.sound().bypass);
    ASSERT_FALSE(page.written.empty());
    // Looks at the last record because opening the popup and choosing a row take several frames,
    // and only the result matters.
    EXPECT_TRUE(is_live_edit(page.written.back()));
    page.script.frame();
    EXPECT_FALSE(page.node("Upright")) << "a row closes the popup";

    SoundPage keys;
    ASSERT_TRUE(keys.script.tab_to(SoundPage::id("sound-library")));
    keys.script.key(ui::Key::enter);
    keys.script.frame();
    EXPECT_TRUE(keys.node("Grand")) << "Enter on the display opens it";
}

TEST(SoundPanel, RefreshPresetsClosesThePopupAndStartsANewScan) {
    SoundPage page;
    // Holding the first handle keeps its scan alive until the comparison, so the second one cannot
    // compare equal by reusing its place.
    const ProgramScanHandle first = page.scan();
    page.script.click(page.layout().display.center());
    page.script.frame();
    const auto refresh = page.node("Refresh presets");
    ASSERT_TRUE(refresh);
    page.script.click(refresh->center());
    page.script.frame();
    EXPECT_FALSE(page.node("Refresh presets")) << "closed";
    const ProgramScanHandle second = page.scan();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "the next frame started a new scan";
    EXPECT_TRUE(page.written.empty()) << "refreshing changes no setting";
}

TEST(SoundPanel, TheLeverFlipsTheTakeOrTheHostedInsert) {
    SoundPage page;
    const ui::Vec2 lever = page.layout().lever_centre;
    page.script.click(lever);
    EXPECT_TRUE(page.sound().bypass);
    ASSERT_EQ(page.written.size(), 1u);
    EXPECT_TRUE(is_live_edit(page.written[0]));

    SoundPage scope;
    // In this kind of view the loaded insert takes over the lever, so the click must come out as
    // the bypass request, command 3, with the sound setting untouched.
    scope.view.kind = ViewKind::part_scope_fixed;
    InsertStatusView insert;
    insert.loaded_name = "Comp";
    insert.bypassed = true;
    scope.view.insert = insert;
    scope.script.click(lever);
    EXPECT_FALSE(scope.sound().bypass) << "the take's bypass is left alone";
    ASSERT_EQ(scope.written.size(), 1u);
    EXPECT_EQ(scope.written[0], ActionSlot{action::InsertCommand{3}});

    SoundPage keys;
    ASSERT_TRUE(keys.script.tab_to(SoundPage::id("bypass-program")));
    keys.script.key(ui::Key::enter);
    EXPECT_TRUE(keys.sound().bypass) << "by Tab and Enter";
}

TEST(SoundPanel, AProgramChoiceAndALeverClickInOneFrameEndAsTheChoice) {
    SoundPage page;
    page.pick(five_programs()[0]);
    ASSERT_TRUE(page.script.tab_to(SoundPage::id("program-encoder")));
    const ui::Vec2 lever = page.layout().lever_centre;
    page.written.clear();
    // One frame: the focused encoder steps by a key while the lever is clicked.
    page.script.frame({ui::InputEvent::key_event(ui::Key::arrow_right, true), ui::InputEvent::moved(lever),
                       ui::InputEvent::pointer(ui::PointerButton::primary, true, lever),
                       ui::InputEvent::pointer(ui::PointerButton::primary, false, lever)});
    EXPECT_EQ(page.sound().patch, five_programs()[1].patch);
    EXPECT_FALSE(page.sound().bypass) << "the choice clears what the lever set";
    ASSERT_EQ(page.written.size(), 1u);
    EXPECT_TRUE(is_live_edit(page.written.back()));
}

TEST(SoundPanel, AnEmptyListDrawsNoEncoderButKeepsTheLever) {
    SoundPage page{std::vector<LocalProgram>{}};
    // Only the encoder carries exactly this label, so its absence shows that the slider was left
    // out.
    EXPECT_FALSE(page.node("Choose a sound")) << "the encoder's slider is not drawn";
    const auto lever = page.node("Bypass");
    ASSERT_TRUE(lever);
    EXPECT_EQ(*lever, page.layout().lever);
    // Puts a patch in the settings that the empty, finished list cannot contain, which changes the
    // display's value to the unavailable text.
    page.pick(five_programs()[0]);
    const auto display = page.node("Choose a sound · Unavailable · playing direct");
    EXPECT_TRUE(display) << "a program the finished scan lacks";
}

TEST(SoundPanel, ControlsDescribeTheirValues) {
    SoundPage page;
    // Set before the pick, whose frame is the one that publishes the nodes read below.
    page.sound().bypass = true;
    page.pick(five_programs()[1]);
    std::vector<ui::AccessNode> nodes = page.script.context().interaction().access_tree();
    auto find = [&](ui::AccessRole role) {
        return std::find_if(nodes.begin(), nodes.end(), [&](const ui::AccessNode& n) { return n.role == role; });
    };
    const auto display = find(ui::AccessRole::combo_box);
    ASSERT_NE(display, nodes.end());
    EXPECT_EQ(display->label, "Choose a sound · Grand");
    const auto encoder = find(ui::AccessRole::slider);
    ASSERT_NE(encoder, nodes.end());
    EXPECT_EQ(encoder->number, 2.0) << "position k + 1 for program k";
    const auto lever = find(ui::AccessRole::checkbox);
    ASSERT_NE(lever, nodes.end());
    EXPECT_EQ(lever->label, "Bypass");
    EXPECT_EQ(lever->selected, true);
}

TEST(SoundPanel, TheStandaloneShowsTheInsertStripAndStartsNoScan) {
    SoundPage page{std::nullopt, false};
    // Nothing was planted, so a handle here would mean that the standalone path had started a
    // scan.
    EXPECT_FALSE(page.scan());
    EXPECT_TRUE(page.node("Choose VST3…")) << "the strip's well";
}

}  // namespace
}  // namespace tarvel::player_kit
