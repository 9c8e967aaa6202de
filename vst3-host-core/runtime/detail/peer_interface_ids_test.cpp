// Every interface id we declare, proved against software we did not write: a Debian-packaged
// plug-in (zam-plugins) answering queryInterface with it, or its 16 bytes inside a Debian-packaged
// host's own library (Ardour's). A shared header cannot prove itself: a wrong digit on both sides of
// our own host and plug-in still matches.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-abi/component.hpp"
#include "vst3-abi/editor.hpp"
#include "vst3-abi/factory.hpp"
#include "vst3-abi/host.hpp"
#include "vst3-abi/processing.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;

// The bundle directory is what the host loads, while the module inside it is read as plain bytes
// for the ZamCode check.
const fs::path zam_bundle = "/usr/lib/vst3/ZamComp.vst3";
const fs::path zam_module = zam_bundle / "Contents" / "x86_64-linux" / "ZamComp.so";
// Ardour keeps its VST3 hosting in this library (its scanner links it).
const fs::path ardour_library = "/usr/lib/ardour7/libardour.so.3.0.0";

// Who vouches for an id.
enum class Peer : std::uint8_t {
    ZamFactory,     // ZamComp's factory answers it
    ZamComponent,   // its component answers it
    ZamProcessor,   // its audio processor face answers it
    ZamController,  // its edit controller answers it
    ZamView,        // its editor view answers it
    ZamCode,        // its module compares ids four bytes at a time: each group is in its code
    ArdourLibrary,  // Ardour's library holds the 16 bytes
    None,           // nothing packaged for Debian 12 uses it; `reason` says so
};

// One row of the proof table. The reason stays empty unless the peer is None, where the first test
// insists on a text.
struct DeclaredId {
    const char* name;
    vst3::Uid uid;
    Peer peer;
    const char* reason = "";
};

// All three tests run over this table. A new id in the headers needs a row here, with a peer that
// really answers or contains it, or with None and a reason.
const DeclaredId declared_ids[] = {
    {"FUnknown", vst3::FUnknown::iid, Peer::ZamFactory},
    {"IPluginFactory", vst3::IPluginFactory::iid, Peer::ZamFactory},
    {"IPluginFactory2", vst3::IPluginFactory2::iid, Peer::ZamFactory},
    {"IPluginFactory3", vst3::IPluginFactory3::iid, Peer::ZamFactory},
    {"IPluginBase", vst3::IPluginBase::iid, Peer::ZamComponent},
    {"IComponent", vst3::IComponent::iid, Peer::ZamComponent},
    {"IConnectionPoint", vst3::IConnectionPoint::iid, Peer::ZamComponent},
    {"IAudioProcessor", vst3::IAudioProcessor::iid, Peer::ZamComponent},
    {"IProcessContextRequirements", vst3::IProcessContextRequirements::iid, Peer::ZamProcessor},
    {"IEditController", vst3::IEditController::iid, Peer::ZamController},
    {"IPlugView", vst3::IPlugView::iid, Peer::ZamView},
    {"IPlugViewContentScaleSupport", vst3::IPlugViewContentScaleSupport::iid, Peer::ZamView},
    {"ITimerHandler", vst3::ITimerHandler::iid, Peer::ZamCode},
    {"IMidiMapping", vst3::IMidiMapping::iid, Peer::ArdourLibrary},
    {"IUnitInfo", vst3::IUnitInfo::iid, Peer::ArdourLibrary},
    {"IProgramListData", vst3::kIProgramListDataIid, Peer::ArdourLibrary},
    {"IPlugFrame", vst3::IPlugFrame::iid, Peer::ArdourLibrary},
    {"IRunLoop", vst3::IRunLoop::iid, Peer::ArdourLibrary},
    {"IBStream", vst3::IBStream::iid, Peer::ArdourLibrary},
    {"IAttributeList", vst3::IAttributeList::iid, Peer::ArdourLibrary},
    {"IMessage", vst3::IMessage::iid, Peer::ArdourLibrary},
    {"IHostApplication", vst3::IHostApplication::iid, Peer::ArdourLibrary},
    {"IPlugInterfaceSupport", vst3::IPlugInterfaceSupport::iid, Peer::ArdourLibrary},
    {"IComponentHandler", vst3::IComponentHandler::iid, Peer::ArdourLibrary},
    {"IEventList", vst3::IEventList::iid, Peer::ArdourLibrary},
    {"IParamValueQueue", vst3::IParamValueQueue::iid, Peer::ArdourLibrary},
    {"IParameterChanges", vst3::IParameterChanges::iid, Peer::ArdourLibrary},
    {"IEventHandler", vst3::IEventHandler::iid, Peer::None,
     "zam-plugins' editors poll X from their timer and register no descriptor handler; Ardour 7.3 calls the "
     "handlers it is given without asking for the interface, so neither holds the id"},
    {"IMidiMapping2", vst3::IMidiMapping2::iid, Peer::None,
     "newer than Ardour 7.3 and zam-plugins 4.1 (no MIDI 2 mapping in either); our host only asks for it"},
};

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector, in
// which no id is found.
std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds the bytes at any offset, without regard to alignment. The cast gives the pattern the same
// element type as the file contents.
bool holds(const std::vector<char>& haystack, const std::uint8_t* bytes, std::size_t size) {
    const auto* first = reinterpret_cast<const char*>(bytes);
    return std::search(haystack.begin(), haystack.end(), std::boyer_moore_searcher(first, first + size)) !=
           haystack.end();
}

// Asks a live object for the interface and counts it as answered only if the call succeeds and
// also sets a pointer. A null object answers nothing.
bool answers(vst3::FUnknown* object, const vst3::Uid& uid) {
    if (object == nullptr) return false;
    void* face = nullptr;
    const bool ok = object->queryInterface(uid.data(), &face) == vst3::kResultOk && face != nullptr;
    // A successful queryInterface hands out a reference, so it is released here; otherwise every
    // question would leave the plug-in object with one count too many. The release depends on the
    // pointer alone, not on the result code.
    if (face != nullptr) static_cast<vst3::FUnknown*>(face)->release();
    return ok;
}

class PeerInterfaceIds : public testing::Test {
protected:
    // Skips when either package is absent, so a machine without them does not report failures. The
    // steps depend on each other: the module gives the instance, and the instance's controller
    // gives the view. A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        if (!fs::exists(zam_module)) GTEST_SKIP() << "zam-plugins is not installed (scripts/setup installs it)";
        if (!fs::exists(ardour_library)) GTEST_SKIP() << "ardour is not installed (scripts/setup installs it)";
        loaded_ = vst3fixture::load_class(zam_bundle);
        ASSERT_TRUE(loaded_.module);
        auto instance = create_instance(loaded_.module, loaded_.descriptor, "Tarvel", 48000, 512);
        ASSERT_TRUE(instance) << instance.error().display();
        instance_ = std::move(*instance);
        // createView returns a reference that the caller already owns, so it is adopted.
        view_ = ComPtr<vst3::IPlugView>::adopt(instance_->controller->createView("editor"));
        ASSERT_TRUE(view_);
        // Both files are read once per test, because confirms() searches them again for row after
        // row.
        zam_code_ = file_bytes(zam_module);
        ardour_code_ = file_bytes(ardour_library);
    }

    // Puts the id to the one peer its row names, so an id that some other peer would answer still
    // fails. None confirms nothing, which is why the tests handle those rows before calling this.
    bool confirms(Peer peer, const vst3::Uid& uid) {
        switch (peer) {
            case Peer::ZamFactory:
                return answers(&loaded_.module->module->factory(), uid);
            case Peer::ZamComponent:
                return answers(instance_->component.get(), uid);
            case Peer::ZamProcessor:
                return answers(instance_->processor.get(), uid);
            case Peer::ZamController:
                return answers(instance_->controller.get(), uid);
            case Peer::ZamView:
                return answers(view_.get(), uid);
            case Peer::ZamCode:
                // Looks for bytes 0-3, 4-7, 8-11 and 12-15 separately, since the code holds them
                // as separate values. All four must occur, but their places relative to each other
                // are not compared.
                for (std::size_t group = 0; group < 16; group += 4) {
                    if (!holds(zam_code_, uid.bytes + group, 4)) return false;
                }
                return true;
            case Peer::ArdourLibrary:
                return holds(ardour_code_, uid.bytes, 16);
            case Peer::None:
                return false;
        }
        return false;
    }

    // Members are destroyed in reverse order: the view goes first, then the instance, then the
    // loaded class. Keep this order, so that the plug-in's module outlives the objects that came
    // from it.
    vst3fixture::LoadedClass loaded_;
    std::unique_ptr<Vst3Instance> instance_;
    ComPtr<vst3::IPlugView> view_;
    std::vector<char> zam_code_;
    std::vector<char> ardour_code_;
};

TEST_F(PeerInterfaceIds, EveryDeclaredIdIsConfirmedByAPeerOrExplained) {
    for (const DeclaredId& id : declared_ids) {
        SCOPED_TRACE(id.name);
        if (id.peer == Peer::None) {
            EXPECT_STRNE(id.reason, "");
            continue;
        }
        EXPECT_TRUE(confirms(id.peer, id.uid));
    }
}

// The peers tell one digit apart: an id off by one hexadecimal digit anywhere is refused or absent.
TEST_F(PeerInterfaceIds, AnIdOffByOneDigitIsNotConfirmed) {
    for (const DeclaredId& id : declared_ids) {
        if (id.peer == Peer::None) continue;
        // One byte is taken from each four-byte group, so the ZamCode check has to notice a change
        // in every group and not just in the first.
        for (std::size_t byte : {0u, 5u, 9u, 15u}) {
            SCOPED_TRACE(std::string(id.name) + ", byte " + std::to_string(byte));
            vst3::Uid off = id.uid;
            // Flips the lowest bit, which changes one hexadecimal digit: 0x3A becomes 0x3B. The
            // change is made on a copy, so the row keeps its real id.
            off.bytes[byte] ^= 0x01;
            EXPECT_FALSE(confirms(id.peer, off));
        }
    }
}

// Every id text in our interface headers has its row above, so a new one cannot go unproved.
TEST(PeerInterfaceIdTable, CoversEveryIdTheHeadersDeclare) {
    std::set<std::string> in_table;
    for (const DeclaredId& id : declared_ids) {
        std::string text;
        // Two uppercase digits per byte, without dashes, is the common form in which table and
        // headers are compared.
        for (std::uint8_t b : id.uid.bytes) text += fmt::format("{:02X}", b);
        in_table.insert(text);
    }
    // Matches ids written as a literal inside a uid_from_text call and captures the digits with
    // their dashes. An id declared in another way would not be seen by this scan.
    const std::regex literal(R"re(uid_from_text\("([0-9A-Fa-f-]+)"\))re");
    std::set<std::string> declared;
    // The scan covers this directory itself, not its subdirectories.
    for (const auto& entry : fs::directory_iterator(TARVEL_VST3_ABI_DIR)) {
        if (entry.path().extension() != ".hpp") continue;
        std::ifstream in(entry.path());
        const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (std::sregex_iterator it(source.begin(), source.end(), literal), end; it != end; ++it) {
            std::string text = (*it)[1];
            // Brings the header text into the table's form: "ab-cd" becomes "ABCD". The lambda
            // takes unsigned char because toupper is undefined for negative values.
            std::erase(text, '-');
            std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
            declared.insert(text);
        }
    }
    // Guards the scan itself: a wrong directory or a pattern that no longer fits the headers shows
    // up here as too few ids.
    EXPECT_GT(declared.size(), 20u);
    // Equality works both ways: a header id without a row fails, and so does a row whose id no
    // header spells out.
    EXPECT_EQ(declared, in_table);
}

}  // namespace
}  // namespace tarvel::vst3host
