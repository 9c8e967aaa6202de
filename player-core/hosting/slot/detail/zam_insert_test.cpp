// Debian's zam-plugins as the hosted insert, through the slot and the insert stage: the real-time
// processor takes no heap call and no lock on the audio thread, and a bypassed plug-in fades out to
// exactly the built-in sound.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "player-core/hosting/slot/insert_slot.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"

namespace tarvel::player {
namespace {

TEST(ZamInsert, RealPlugInsRunInTheStageWithoutHeapOrLocks) {
    for (const char* name : {"ZamComp", "ZamVerb", "ZamDelay"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path bundle = std::filesystem::path("/usr/lib/vst3") / (std::string(name) + ".vst3");
        auto registry = std::make_shared<vst3host::ModuleRegistry>();
#if defined(__SANITIZE_ADDRESS__)
        // ZamVerb's module keeps about 118 KB from its load on; only that one load is hidden from
        // the leak check, and the module stays loaded for the whole case so it is not loaded again.
        if (std::string(name) == "ZamVerb") __lsan_disable();
#endif
        auto module = vst3host::get_or_load_module(*registry, bundle);
#if defined(__SANITIZE_ADDRESS__)
        if (std::string(name) == "ZamVerb") __lsan_enable();
#endif
        ASSERT_TRUE(module);
        vst3host::PluginDescriptor descriptor = vst3fixture::load_class(bundle).descriptor;
        ASSERT_FALSE(descriptor.uid.empty());
        InsertSlot slot(registry, "Tarvel");
        ASSERT_EQ(install_insert(slot, descriptor, nullptr), InsertStatus::done);
        auto processor = insert_processor_for_slot(slot);
        auto context = std::make_unique<InsertContext>();
        context->playing = 1;
        std::vector<float> left(512), right(512), dry(512);
        std::uint64_t frame = 0;
        test_support::reset_armed_counts();
        for (int block = 0; block < 40; ++block) {
            for (std::size_t i = 0; i < 512; ++i, ++frame) {
                dry[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * frame / 48000.0));
            }
            left = dry;
            right = dry;
            slot.flags.bypass->store(block >= 30);
            test_support::arm_thread_counting();
            auto result = processor->process_insert_block(*context, left.data(), 512, right.data(), 512);
            test_support::disarm_thread_counting();
            ASSERT_TRUE(result);
            for (float s : left) ASSERT_TRUE(std::isfinite(s));
            if (block >= 31) {
                ASSERT_EQ(left, dry) << block;
            }  // faded out: the built-in sound alone
        }
        EXPECT_EQ(test_support::armed_heap_calls(), 0u);
        EXPECT_EQ(test_support::armed_lock_calls(), 0u);
        EXPECT_FALSE(take_insert_error(slot));
    }
}

}  // namespace
}  // namespace tarvel::player
