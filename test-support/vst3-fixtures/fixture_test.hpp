#pragma once
// The base of tests that run a fixture plug-in: loads its module and first audio class, resets its
// misbehaviour around each test, and reads back what the plug-in recorded.

#include <gtest/gtest.h>

#include <mutex>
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

    LoadedClass loaded;
    FixtureControl* control = nullptr;
};

}  // namespace tarvel::vst3fixture
