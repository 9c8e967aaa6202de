/*
 * Checks the objects the host offers to plug-ins by making the calls a plug-in would make, with no
 * plug-in loaded. Each test creates its own object, so none depends on another or on their order.
 * Within a test the order does matter: later expectations build on the counts, positions and
 * stored values that earlier calls left behind. Most of the checks sit at the edges, such as null
 * arguments, full queues and size limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/component_handler.hpp"
#include "vst3-host-core/com/detail/message.hpp"
#include "vst3-host-core/com/event_list.hpp"
#include "vst3-host-core/com/host_application.hpp"
#include "vst3-host-core/com/memory_stream.hpp"
#include "vst3-host-core/com/parameter_changes.hpp"

namespace tarvel::vst3host {
namespace {

using namespace vst3;

TEST(HostObjects, QueryInterfaceAnswersOnlyTheirOwnInterfaces) {
    auto app = HostApplication::create("Tarvel");
    // Starts as a non-null dummy, so the null check below proves that a failed query clears the
    // output.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(app->queryInterface(IHostApplication::iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(app->queryInterface(nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(app->queryInterface(IComponent::iid.data(), &obj), kNoInterface);
    struct Case {
        Uid iid;
        void* face;
    };
    // With several base interfaces the same object can have a different address for each, so every
    // answer is compared with the matching cast. FUnknown has to resolve to the IHostApplication
    // face.
    const Case cases[] = {
        {FUnknown::iid, static_cast<IHostApplication*>(app.get())},
        {IHostApplication::iid, static_cast<IHostApplication*>(app.get())},
        {IPlugInterfaceSupport::iid, static_cast<IPlugInterfaceSupport*>(app.get())},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(app->queryInterface(c.iid.data(), &obj), kResultOk);
        EXPECT_EQ(obj, c.face);
        // Gives back the reference that the successful query added. FUnknown is reached through
        // IHostApplication because the object inherits it along more than one path.
        static_cast<FUnknown*>(static_cast<IHostApplication*>(app.get()))->release();
    }
    // create() left one reference, so 2 and then 1 show that the failed and successful queries
    // above left the count balanced.
    EXPECT_EQ(app->addRef(), 2u);
    EXPECT_EQ(app->release(), 1u);
}

TEST(HostApplication, MakesOnlyMessagesAndNamesItsSupport) {
    auto app = HostApplication::create(std::string(200, 'h'));
    String128 name;
    // The 200-character name is cut to 127 characters, leaving index 127 for the terminator.
    ASSERT_EQ(app->getName(name), kResultOk);
    EXPECT_EQ(name[126], u'h');
    EXPECT_EQ(name[127], u'\0');
    EXPECT_EQ(app->getName(nullptr), kInvalidArgument);

    TUID message_id;
    TUID stream_id;
    std::memcpy(message_id, IMessage::iid.bytes, 16);
    std::memcpy(stream_id, IBStream::iid.bytes, 16);
    void* obj = nullptr;
    // The first argument names the class and the second the interface, so swapping the same two
    // ids gives two different errors.
    EXPECT_EQ(app->createInstance(stream_id, message_id, &obj), kNotImplemented);
    EXPECT_EQ(app->createInstance(message_id, stream_id, &obj), kNoInterface);
    ASSERT_EQ(app->createInstance(message_id, message_id, &obj), kResultOk);
    auto* message = static_cast<IMessage*>(obj);
    EXPECT_STREQ(message->getMessageID(), "");
    // createInstance passed ownership to the caller, so the message is released by hand.
    message->release();

    struct Case {
        Uid iid;
        tresult result;
    };
    const Case cases[] = {
        {IComponent::iid, kResultTrue}, {IMidiMapping2::iid, kResultTrue}, {kIProgramListDataIid, kResultTrue},
        {IUnitInfo::iid, kResultTrue},  {IPlugView::iid, kResultFalse},    {IBStream::iid, kResultFalse},
    };
    for (const Case& c : cases) EXPECT_EQ(app->isPlugInterfaceSupported(c.iid.data()), c.result);
    EXPECT_EQ(app->isPlugInterfaceSupported(nullptr), kInvalidArgument);
}

// getMessageID returns a bare pointer that a plug-in may keep, so text handed out earlier must
// stay readable after the id changes.
TEST(HostMessage, KeepsEveryIdItHandedOut) {
    auto message = HostMessage::create();
    message->setMessageID("first");
    const char* first = message->getMessageID();
    message->setMessageID("second");
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(message->getMessageID(), "second");
    message->setMessageID(nullptr);
    EXPECT_STREQ(message->getMessageID(), "");
}

TEST(HostAttributeList, StoresFourIndependentKinds) {
    auto list = HostAttributeList::create();
    EXPECT_EQ(list->setInt("", 1), kInvalidArgument);
    EXPECT_EQ(list->setInt(nullptr, 1), kInvalidArgument);
    // The byte 0xFF never occurs in valid UTF-8, so this key is refused.
    EXPECT_EQ(list->setInt("bad\xFF", 1), kInvalidArgument);
    // One key holds an integer, a float and a string at once; the reads below show that none
    // replaced another.
    ASSERT_EQ(list->setInt("k", -7), kResultOk);
    ASSERT_EQ(list->setFloat("k", 0.5), kResultOk);
    const char16_t text[] = u"hello";
    ASSERT_EQ(list->setString("k", text), kResultOk);
    std::int64_t integer = 0;
    double real = 0;
    EXPECT_EQ(list->getInt("k", integer), kResultOk);
    EXPECT_EQ(list->getFloat("k", real), kResultOk);
    EXPECT_EQ(integer, -7);
    EXPECT_EQ(real, 0.5);
    EXPECT_EQ(list->getInt("missing", integer), kResultFalse);

    char16_t out[8];
    // The size is in bytes: 5 bytes hold two whole 16-bit units, so only "h" and the terminator
    // fit.
    EXPECT_EQ(list->getString("k", out, 5), kResultOk);
    EXPECT_EQ(out[0], u'h');
    EXPECT_EQ(out[1], u'\0');
    // One byte cannot hold even the terminator.
    EXPECT_EQ(list->getString("k", out, 1), kInvalidArgument);
}

TEST(HostAttributeList, BinariesStayValidAndAreBounded) {
    auto list = HostAttributeList::create();
    std::vector<std::uint8_t> block(max_binary_bytes, 1);
    // The block is one byte shorter than the size claimed, so the call has to be refused before
    // any data is read.
    EXPECT_EQ(list->setBinary("b", block.data(), max_binary_bytes + 1), kInvalidArgument);
    EXPECT_EQ(list->setBinary("b", nullptr, 1), kInvalidArgument);
    ASSERT_EQ(list->setBinary("b", block.data(), 3), kResultOk);
    const void* kept = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(list->getBinary("b", kept, size), kResultOk);
    EXPECT_EQ(size, 3u);
    // A null pointer is accepted when the size is 0, unlike the call with size 1 above.
    ASSERT_EQ(list->setBinary("b", nullptr, 0), kResultOk);
    EXPECT_EQ(static_cast<const std::uint8_t*>(kept)[2], 1);  // the replaced block is retired, not freed

    // A plug-in replacing 16 MiB blocks in a loop is stopped once 128 MiB are retained.
    int accepted = 0;
    tresult result = kResultOk;
    // The limit of 100 ends the loop even if blocks were never refused.
    while (result == kResultOk && accepted < 100) {
        result = list->setBinary("b", block.data(), max_binary_bytes);
        if (result == kResultOk) ++accepted;
    }
    EXPECT_EQ(result, kOutOfMemory);
    EXPECT_EQ(accepted, 7);  // 3 bytes are already held, so an eighth 16 MiB block would pass 128 MiB
}

TEST(MemoryStream, ReadsWritesAndSeeksWithinItsCapacity) {
    auto stream = MemoryStream::create();
    std::uint8_t byte = 9;
    std::int64_t position = 0;
    // Seeking past the end is allowed and adds no bytes by itself; the write at 4 then fills
    // positions 0 to 3 with zeros.
    ASSERT_EQ(stream->seek(4, IBStream::kIBSeekSet, &position), kResultOk);
    ASSERT_EQ(stream->write(&byte, 1, nullptr), kResultOk);
    EXPECT_EQ(stream->bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0, 9}));

    std::uint8_t buffer[8];
    std::int32_t read = -1;
    // The write left the position at 5, the end of the data, so the read succeeds with 0 bytes.
    ASSERT_EQ(stream->read(buffer, 8, &read), kResultOk);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(stream->read(nullptr, 1, &read), kInvalidArgument);
    EXPECT_EQ(stream->write(&byte, -1, nullptr), kInvalidArgument);
    // The stream is 5 bytes long, so 6 back from the end would be position -1.
    EXPECT_EQ(stream->seek(-6, IBStream::kIBSeekEnd, nullptr), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 3, nullptr), kInvalidArgument);
    EXPECT_EQ(stream->seek(std::int64_t(max_stream_bytes) + 1, IBStream::kIBSeekSet, nullptr), kOutOfMemory);
    // The capacity itself is a valid position, but a byte written there would exceed it. The
    // refused write must leave the length at 5 rather than fill the gap with zeros.
    ASSERT_EQ(stream->seek(std::int64_t(max_stream_bytes), IBStream::kIBSeekSet, nullptr), kResultOk);
    EXPECT_EQ(stream->write(&byte, 1, nullptr), kOutOfMemory);
    EXPECT_EQ(stream->bytes().size(), 5u);
    // The refused write did not move the position, so one step back from the capacity is expected.
    ASSERT_EQ(stream->seek(-1, IBStream::kIBSeekCur, &position), kResultOk);
    EXPECT_EQ(position, std::int64_t(max_stream_bytes) - 1);
    EXPECT_EQ(stream->tell(nullptr), kInvalidArgument);
}

TEST(HostComponentHandler, QueuesBoundedEditsAndCountsRestarts) {
    auto handler = HostComponentHandler::create();
    EXPECT_EQ(handler->performEdit(1, NAN), kInvalidArgument);
    // 1.5 is clamped and comes back as 1.0 in the first edit taken below.
    EXPECT_EQ(handler->performEdit(1, 1.5), kResultOk);
    // These 4096 edits follow the one above, so the last of the 4097 is dropped although the call
    // returns kResultOk.
    for (std::size_t i = 1; i < max_waiting_edits + 1; ++i) EXPECT_EQ(handler->performEdit(2, 0.25), kResultOk);
    // The room is larger than the queue's limit, so the count taken shows the limit and not the
    // room.
    std::vector<PerformedEdit> room(max_waiting_edits + 10);
    ASSERT_EQ(handler->try_take_edits(room), max_waiting_edits);
    EXPECT_EQ(room[0], (PerformedEdit{1.0, 1, 0}));

    struct Case {
        std::int32_t flags;
        std::uint32_t io;
        std::uint32_t midi;
    };
    // The expected counters are running totals: a reload raises both from 1 to 2, and a MIDI
    // assignment change then raises only the second to 3.
    const Case cases[] = {
        {kLatencyChanged, 0, 0},
        {kIoChanged, 1, 1},
        {kReloadComponent, 2, 2},
        {kMidiCCAssignmentChanged, 2, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(handler->restartComponent(c.flags), kResultOk);
        EXPECT_EQ(handler->io_changes(), c.io);
        EXPECT_EQ(handler->midi_mapping_changes(), c.midi);
    }
    // Flags gather by OR, so bits from all four calls are still set.
    EXPECT_EQ(handler->restart_flags(),
              std::uint32_t(kLatencyChanged | kIoChanged | kReloadComponent | kMidiCCAssignmentChanged));
}

}  // namespace
}  // namespace tarvel::vst3host

namespace tarvel::vst3host {
namespace {

using namespace vst3;

TEST(InputEventList, AnswersPlugInCallsWithinItsRoom) {
    auto list = InputEventList::create(2);
    Event event{};
    // On an empty list both a negative index and index 0 are out of range.
    EXPECT_EQ(list->getEvent(-1, event), kInvalidArgument);
    EXPECT_EQ(list->getEvent(0, event), kInvalidArgument);
    EXPECT_EQ(list->addEvent(event), kResultOk);
    EXPECT_EQ(list->addEvent(event), kResultOk);
    EXPECT_EQ(list->addEvent(event), kOutOfMemory);
    EXPECT_EQ(list->getEventCount(), 2);
}

TEST(InputParameterChanges, QueuesByIdWithThirtyTwoPoints) {
    auto changes = InputParameterChanges::create(2);
    std::int32_t index = -1;
    IParamValueQueue* first = changes->addParameterData(7, index);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(index, 0);
    // Asking again for a known id returns its existing queue and uses up no second one.
    EXPECT_EQ(changes->addParameterData(7, index), first);
    EXPECT_NE(changes->addParameterData(8, index), nullptr);
    EXPECT_EQ(changes->addParameterData(9, index), nullptr);  // no idle queue left
    EXPECT_EQ(changes->getParameterCount(), 2);

    // A negative offset is moved to 0, the start of the block.
    ASSERT_EQ(first->addPoint(-4, 0.5, index), kResultOk);
    std::int32_t offset = -1;
    double value = 0;
    ASSERT_EQ(first->getPoint(0, offset, value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(first->getPoint(-1, offset, value), kInvalidArgument);
    // The point at offset 0 is already there, so 31 more fill the queue's 32 and the next is
    // refused.
    for (int i = 1; i < 32; ++i) ASSERT_EQ(first->addPoint(i, 0.5, index), kResultOk);
    EXPECT_EQ(first->addPoint(40, 0.5, index), kOutOfMemory);
    changes->clear();
    EXPECT_EQ(changes->getParameterCount(), 0);
    EXPECT_EQ(changes->getParameterData(0), nullptr);
}

}  // namespace
}  // namespace tarvel::vst3host
