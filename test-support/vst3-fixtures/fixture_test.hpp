#pragma once
// The base of tests that run a fixture plug-in: loads its module and first audio class, resets its
// misbehaviour around each test, and reads back what the plug-in recorded.

#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"

namespace tarvel::vst3fixture {

class FixturePlugInTest : public testing::Test {
protected:
    void use(const std::string& fixture) {
        loaded = load_class(fixture_bundle(fixture));
        ASSERT_TRUE(loaded.module) << fixture;
        control = loaded_control(fixture);
        ASSERT_NE(control, nullptr);
        control->misbehave.reset();
        control->editor.reset();
        control->clear_records();
    }
    void TearDown() override {
        if (control != nullptr) {
            control->misbehave.reset();
            control->editor.reset();
        }
    }
    std::vector<RecordedContext> contexts() {
        std::lock_guard lock(control->mutex);
        return {control->contexts, control->contexts + control->context_count};
    }
    std::vector<vst3::Event> events() {
        std::lock_guard lock(control->mutex);
        return {control->events, control->events + control->event_count};
    }
    std::vector<RecordedPoint> points() {
        std::lock_guard lock(control->mutex);
        return {control->points, control->points + control->point_count};
    }

    // One way an editor fixture is made to fail, and the error text opening must then give.
    struct EditorRefusal {
        const char* name;
        void (*arrange)(EditorBehaviour&);
        std::string text;
    };
    // Opens an editor once per case (`open` gives the error's display text, none on success) and
    // checks the text and that no view was left alive.
    template <class Open>
    void expect_editor_refusals(std::initializer_list<EditorRefusal> cases, Open open) {
        for (const EditorRefusal& c : cases) {
            SCOPED_TRACE(c.name);
            control->editor.reset();
            c.arrange(control->editor);
            const std::optional<std::string> text = open();
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(*text, c.text);
            EXPECT_EQ(control->live_views.load(), 0);  // the view and a timer it registered are released
        }
    }

    LoadedClass loaded;
    FixtureControl* control = nullptr;
};

}  // namespace tarvel::vst3fixture
