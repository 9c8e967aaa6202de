// Against real plug-ins: Debian's zam-plugins bundles in /usr/lib/vst3, loaded, prepared, played,
// saved and restored through the whole host, then unloaded.

#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/bundle/detail/bundle_binary.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace tarvel::vst3host {
namespace {

const std::filesystem::path vst3_folder = "/usr/lib/vst3";
constexpr double rate = 48000;
constexpr std::size_t block = 512;
constexpr std::size_t two_seconds = 2 * 48000;
const float minus_six_db = static_cast<float>(std::pow(10.0, -6.0 / 20.0));

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo sine(std::size_t frames, std::size_t silence_after) {
    Stereo signal{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t i = 0; i < std::min(frames, silence_after); ++i) {
        signal.left[i] = signal.right[i] =
            minus_six_db * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * double(i) / rate));
    }
    return signal;
}

// Plays the signal through the instance block by block; the output replaces it.
void play(Vst3Instance& instance, Stereo& signal) {
    for (std::size_t start = 0; start < signal.left.size(); start += block) {
        const std::size_t n = std::min(block, signal.left.size() - start);
        const HostBlockContext context{
            {}, {}, FixedClock{rate, 120, std::int64_t(start), double(start) / 24000, 4, 4, 1}};
        auto processed = process_stereo_in_place(instance, std::span(signal.left).subspan(start, n),
                                                 std::span(signal.right).subspan(start, n), context);
        ASSERT_TRUE(processed) << processed.error().display();
    }
}

bool all_finite(const Stereo& signal) {
    const auto finite = [](float x) { return std::isfinite(x); };
    return std::all_of(signal.left.begin(), signal.left.end(), finite) &&
           std::all_of(signal.right.begin(), signal.right.end(), finite);
}

float peak(std::span<const float> samples) {
    float highest = 0;
    for (float x : samples) highest = std::max(highest, std::abs(x));
    return highest;
}

// What the process writes to its standard error while one of these lives (the plug-ins print there).
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
        std::fflush(stderr);
        ::dup2(::fileno(file_), 2);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    ~StderrCapture() { restore(); }

    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) out.append(chunk, n);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

class ZamPlugins : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(vst3_folder / "ZamComp.vst3")) GTEST_SKIP() << "zam-plugins is not installed";
    }

    struct Loaded {
        std::shared_ptr<ModuleHandle> module;
        PluginDescriptor descriptor;
        std::unique_ptr<Vst3Instance> instance;
    };

    Loaded load(const std::string& name) {
        const auto bundle = vst3_folder / (name + ".vst3");
#if defined(__SANITIZE_ADDRESS__)
        // ZamVerb's module allocates about 118 KB when it loads and never frees it, however few
        // instances are made (none included); only that load is hidden from the leak check.
        if (name == "ZamVerb") __lsan_disable();
#endif
        auto module = get_or_load_module(registry, bundle);
#if defined(__SANITIZE_ADDRESS__)
        if (name == "ZamVerb") __lsan_enable();
#endif
        EXPECT_TRUE(module) << module.error().display();
        if (!module) return {};
        Loaded loaded{*module, vst3fixture::first_audio_class(**module, bundle), nullptr};
        auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", rate, block);
        EXPECT_TRUE(instance) << instance.error().display();
        if (instance) loaded.instance = std::move(*instance);
        return loaded;
    }

    // Saves the state, restores it into two fresh instances and checks they play alike.
    void expect_restored_instances_agree(Loaded& loaded) {
        auto insert = share_instance(std::move(loaded.instance));
        auto saved = save_instance_state(insert);
        ASSERT_TRUE(saved) << saved.error().display();
        std::vector<Stereo> outputs;
        for (int copy = 0; copy < 2; ++copy) {
            auto restored =
                create_instance_with_state(loaded.module, loaded.descriptor, "Tarvel", {rate, block, false}, saved->uid,
                                           InstanceStateBytes{saved->component, saved->controller});
            ASSERT_TRUE(restored) << restored.error().display();
            Stereo signal = sine(48000, 24000);
            play(**restored, signal);
            outputs.push_back(std::move(signal));
        }
        EXPECT_EQ(outputs[0].left, outputs[1].left);
        EXPECT_EQ(outputs[0].right, outputs[1].right);
    }

    void expect_unloaded_after(Loaded loaded) {
        const auto module_file = resolve_bundle_binary(loaded.descriptor.bundle_path).value();
        loaded = {};
        EXPECT_FALSE(vst3fixture::is_loaded(module_file));
    }

    ModuleRegistry registry;
};

TEST_F(ZamPlugins, ReverbChangesTheSignalAndLeavesATail) {
    Loaded verb = load("ZamVerb");
    ASSERT_TRUE(verb.instance);
    EXPECT_EQ(verb.descriptor.sub_categories, "Fx|Reverb|Stereo");
    EXPECT_TRUE(verb.instance->controller_separate);
    Stereo signal = sine(two_seconds + 48000, two_seconds);
    const Stereo dry = signal;
    play(*verb.instance, signal);
    EXPECT_TRUE(all_finite(signal));
    EXPECT_NE(signal.left, dry.left);
    EXPECT_GT(peak(std::span(signal.left).subspan(two_seconds + 4800, 4800)), 1e-4f);
    expect_restored_instances_agree(verb);
    expect_unloaded_after(std::move(verb));
}

TEST_F(ZamPlugins, MonoCompressorHearsTheAverageOnBothSides) {
    Loaded comp = load("ZamComp");
    ASSERT_TRUE(comp.instance);
    EXPECT_EQ(comp.descriptor.sub_categories, "Fx|Dynamics|Mono");
    ASSERT_EQ(comp.instance->buses.inputs.at(0).channels.size(), 1u);
    Stereo signal = sine(two_seconds, two_seconds);
    play(*comp.instance, signal);
    EXPECT_TRUE(all_finite(signal));
    EXPECT_EQ(signal.left, signal.right);
    EXPECT_GT(peak(signal.left), 0.05f);

    // Left doubled and right silent average to the same mono input as the plain sine.
    auto second = create_instance(comp.module, comp.descriptor, "Tarvel", rate, block);
    ASSERT_TRUE(second);
    Stereo lopsided = sine(two_seconds, two_seconds);
    for (std::size_t i = 0; i < two_seconds; ++i) lopsided.left[i] *= 2, lopsided.right[i] = 0;
    play(**second, lopsided);
    EXPECT_EQ(lopsided.left, signal.left);
    second->reset();
    expect_restored_instances_agree(comp);
    expect_unloaded_after(std::move(comp));
}

TEST_F(ZamPlugins, DelayReturnsAnImpulseLater) {
    Loaded delay = load("ZamDelay");
    ASSERT_TRUE(delay.instance);
    Stereo signal = sine(two_seconds, two_seconds);
    play(*delay.instance, signal);
    EXPECT_TRUE(all_finite(signal));

    auto fresh = create_instance(delay.module, delay.descriptor, "Tarvel", rate, block);
    ASSERT_TRUE(fresh);
    Stereo impulse{std::vector<float>(two_seconds), std::vector<float>(two_seconds)};
    impulse.left[0] = impulse.right[0] = 1.0f;
    play(**fresh, impulse);
    EXPECT_TRUE(all_finite(impulse));
    EXPECT_GT(peak(std::span(impulse.left).subspan(480)), 1e-3f);  // something comes back after 10 ms
    fresh->reset();
    expect_restored_instances_agree(delay);
    expect_unloaded_after(std::move(delay));
}

// The component answers the ids we declare, and answers other ids with the Linux result codes.
TEST_F(ZamPlugins, RealQueriesProveTheIdsAndResultCodes) {
    Loaded comp = load("ZamComp");
    ASSERT_TRUE(comp.instance);
    struct Case {
        vst3::Uid iid;
        vst3::tresult result;
    };
    const Case cases[] = {
        {vst3::FUnknown::iid, vst3::kResultOk},
        {vst3::IPluginBase::iid, vst3::kResultOk},
        {vst3::IComponent::iid, vst3::kResultOk},
        {vst3::IAudioProcessor::iid, vst3::kResultOk},
        {vst3::IConnectionPoint::iid, vst3::kResultOk},
        {vst3::IBStream::iid, vst3::kNoInterface},
        {vst3::uid_from_text("01234567-89AB-CDEF-0123-456789ABCDEF"), vst3::kNoInterface},
    };
    for (const Case& c : cases) {
        void* obj = nullptr;
        EXPECT_EQ(comp.instance->component->queryInterface(c.iid.data(), &obj), c.result);
        if (obj != nullptr) static_cast<vst3::FUnknown*>(obj)->release();
    }
    auto factory3 = ComPtr<vst3::IPluginFactory3>::query(&comp.module->module->factory());
    EXPECT_TRUE(factory3);
    EXPECT_TRUE(comp.instance->connected);
    vst3::TUID cid{};
    EXPECT_EQ(comp.instance->component->getControllerClassId(cid), vst3::kResultOk);
}

// Every plug-in of the set gets an output parameter changes object in every call, captured or not:
// without one each DPF-based plug-in prints an assertion per call and drops its meter reports.
// (Loading stays outside: ZamAutoSat prints one assertion of its own while it is set up.)
TEST_F(ZamPlugins, TheWholeSetRunsWithoutAssertions) {
#if defined(__SANITIZE_ADDRESS__)
    // The whole set keeps allocations past the unloading of its modules; they are not the host's to
    // free, and once a module is gone the leak check can no longer tell them by their stack.
    __lsan::ScopedDisabler foreign_allocations;
#endif
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(vst3_folder)) {
        const std::string name = entry.path().stem().string();
        if (name.starts_with("Za")) names.push_back(name);
    }
    ASSERT_GE(names.size(), 17u);
    std::vector<Loaded> set;
    for (const std::string& name : names) {
        set.push_back(load(name));
        ASSERT_TRUE(set.back().instance) << name;
    }
    std::string printed;
    {
        StderrCapture capture;
        for (Loaded& loaded : set) {
            Stereo signal = sine(24000, 24000);
            play(*loaded.instance, signal);
        }
        printed = capture.text();
    }
    EXPECT_EQ(printed.find("assertion"), std::string::npos) << printed.substr(0, 2000);
}

}  // namespace
}  // namespace tarvel::vst3host
