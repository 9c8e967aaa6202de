/*
 * Drives the state methods through the plug-in's component and controller faces, with scripted
 * streams on one side and a controllable engine on the other. The tables set how the stream splits
 * or fails its calls and whether the engine cooperates, then check the result code together with
 * the bytes written or the payloads that reached the engine.
 */
#include "plugin-kit/object/detail/state_blob.hpp"

#include <gtest/gtest.h>

#include "test-support/vst_plugin/plugin_harness.hpp"

namespace tarvel::vst {
namespace {

using test_support::PluginUnderTest;
using test_support::ScriptedStream;

// Without a length the header matches the payload; passing one lets a case declare a size that the
// bytes after it don't have.
std::vector<std::uint8_t> blob(std::string_view payload, std::optional<std::uint32_t> length = std::nullopt) {
    return test_support::state_blob(payload, length);
}

// The expected document is 10 bytes long, so the stream should hold 0A 00 00 00 and then the text.
TEST(StateBlob, IsTheLengthThenTheEnginesDocument) {
    PluginUnderTest plugin;
    auto stream = ScriptedStream::over();
    ASSERT_EQ(plugin.component->getState(stream.get()), vst3::kResultOk);
    EXPECT_EQ(stream->bytes, blob("{\"test\":1}"));
    auto controller_stream = ScriptedStream::over();
    ASSERT_EQ(plugin.controller->getState(controller_stream.get()), vst3::kResultOk);
    EXPECT_EQ(controller_stream->bytes, stream->bytes);  // one state for both faces
}

TEST(StateBlob, SavingReportsTheEngineAndTheStream) {
    struct Case {
        const char* name;
        std::string state;
        bool fail_save;
        bool null_stream;
        vst3::tresult write_result;
        // Most bytes the stream moves in one call; SIZE_MAX leaves calls unsplit.
        std::size_t piece;
        vst3::tresult result;
    };
    // The one-byte case needs 11 writes, 4 for the header and 7 for the document, so it passes
    // only if the loop resumes at the right offset. The 32768 and 32769 cases sit on either side
    // of the payload limit, which excludes the header.
    const Case cases[] = {
        {"one byte per write", "{\"a\":2}", false, false, vst3::kResultOk, 1, vst3::kResultOk},
        {"the engine cannot save", "{}", true, false, vst3::kResultOk, SIZE_MAX, vst3::kResultFalse},
        {"no stream", "{}", false, true, vst3::kResultOk, SIZE_MAX, vst3::kInvalidArgument},
        {"32768 bytes", std::string(32768, ' '), false, false, vst3::kResultOk, SIZE_MAX, vst3::kResultOk},
        {"32769 bytes", std::string(32769, ' '), false, false, vst3::kResultOk, SIZE_MAX, vst3::kInvalidArgument},
        {"a stream that refuses writes", "{}", false, false, vst3::kResultFalse, SIZE_MAX, vst3::kResultFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginUnderTest plugin;
        plugin.control->state = c.state;
        plugin.control->fail_save = c.fail_save;
        auto stream = ScriptedStream::over();
        stream->write_result = c.write_result;
        stream->piece = c.piece;
        EXPECT_EQ(plugin.component->getState(c.null_stream ? nullptr : stream.get()), c.result);
        // Bytes are compared only after success, since a failed save may leave part of the blob
        // behind.
        if (c.result == vst3::kResultOk) {
            EXPECT_EQ(stream->bytes, blob(c.state));
        }
    }
}

TEST(StateBlob, LoadingFramesThePayloadAndLeavesTheDocumentToTheEngine) {
    // The header still declares 7 bytes but only 6 follow, so the header reads well and the
    // payload can't be filled.
    std::vector<std::uint8_t> truncated = blob("{\"b\":3}");
    truncated.pop_back();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::size_t piece;
        vst3::tresult read_result;
        bool accept;
        vst3::tresult result;
        // With nullopt the load must stop before the engine; a value means the engine was handed
        // that payload, even if it then refused it.
        std::optional<std::string> loaded;  // what reached the engine
    };
    // The result tells the two kinds of failure apart: kInvalidArgument for framing or stream
    // errors, kResultFalse for a payload the engine turned down. At two bytes per read, the 7-byte
    // payload arrives as 2, 2, 2 and 1.
    const Case cases[] = {
        {"whole", blob("{\"b\":3}"), SIZE_MAX, vst3::kResultOk, true, vst3::kResultOk, "{\"b\":3}"},
        {"two bytes per read", blob("{\"b\":3}"), 2, vst3::kResultOk, true, vst3::kResultOk, "{\"b\":3}"},
        {"reads that say false with their bytes", blob("{\"b\":3}"), SIZE_MAX, vst3::kResultFalse, true,
         vst3::kResultOk, "{\"b\":3}"},
        {"bytes after the payload",
         [] {
             // The header was built for 2 bytes, so the extra one lies past the declared end and
             // must not reach the engine.
             auto b = blob("{}");
             b.push_back('x');
             return b;
         }(),
         SIZE_MAX, vst3::kResultOk, true, vst3::kResultOk, "{}"},
        {"only the length 0", blob(""), SIZE_MAX, vst3::kResultOk, false, vst3::kResultFalse, ""},
        {"the engine refuses", blob("garbage"), SIZE_MAX, vst3::kResultOk, false, vst3::kResultFalse, "garbage"},
        {"a length of 32769", blob("", 32769), SIZE_MAX, vst3::kResultOk, true, vst3::kInvalidArgument, std::nullopt},
        {"a short stream", truncated, SIZE_MAX, vst3::kResultOk, true, vst3::kInvalidArgument, std::nullopt},
        {"two length bytes", {1, 0}, SIZE_MAX, vst3::kResultOk, true, vst3::kInvalidArgument, std::nullopt},
        {"a failing read", blob("{}"), SIZE_MAX, vst3::kInternalError, true, vst3::kInvalidArgument, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plug-in for each case keeps earlier loads out of the count checked below.
        PluginUnderTest plugin;
        plugin.control->accept_loads = c.accept;
        auto stream = ScriptedStream::over(c.bytes);
        stream->piece = c.piece;
        stream->read_result = c.read_result;
        EXPECT_EQ(plugin.component->setState(stream.get()), c.result);
        if (c.loaded) {
            ASSERT_EQ(plugin.control->loads.size(), 1u);
            EXPECT_EQ(std::string(plugin.control->loads[0].begin(), plugin.control->loads[0].end()), *c.loaded);
        } else {
            EXPECT_TRUE(plugin.control->loads.empty());
        }
        // The std::string makes this compare text; two const char pointers would compare
        // addresses.
        if (c.name == std::string("a length of 32769")) {
            EXPECT_EQ(stream->position, 4u);  // no payload byte read
        }
    }
    // Tested apart from the table, whose cases each build a stream.
    PluginUnderTest plugin;
    EXPECT_EQ(plugin.component->setState(nullptr), vst3::kInvalidArgument);
}

// Each call gets its own stream because a load consumes the one it reads. The count of 3 also
// shows that a second load of an identical document is passed on to the engine rather than
// skipped.
TEST(StateBlob, TheControllersTwoLoadsAreTheComponentsLoad) {
    PluginUnderTest plugin;
    auto first = ScriptedStream::over(blob("{\"c\":4}"));
    auto second = ScriptedStream::over(blob("{\"c\":4}"));
    EXPECT_EQ(plugin.component->setState(first.get()), vst3::kResultOk);
    EXPECT_EQ(plugin.controller->setComponentState(second.get()), vst3::kResultOk);
    auto third = ScriptedStream::over(blob("{\"c\":5}"));
    EXPECT_EQ(plugin.controller->setState(third.get()), vst3::kResultOk);
    EXPECT_EQ(plugin.control->loads.size(), 3u);
}

}  // namespace
}  // namespace tarvel::vst
