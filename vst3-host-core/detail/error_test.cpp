/*
 * Pins the wording of the host errors through a single table. Each row builds an error, and the
 * loop compares its display() text in full with the expected sentence. The rows mix fixed texts,
 * formatted payloads and nested automation errors, but they do not cover every alternative.
 */
#include "vst3-host-core/error.hpp"

#include <gtest/gtest.h>

namespace tarvel::vst3host {
namespace {

using namespace host_error;
using namespace automation_error;

// The texts a user or a probe reply sees; each row pins one variant's wording and payload order.
TEST(Vst3HostError, DisplaysTheFixedTexts) {
    // The error field takes any alternative by conversion, so a row names just the payload.
    // Automation rows go in as an AutomationError, which exercises the nested path too.
    struct Case {
        Vst3HostError error;
        std::string text;
    };
    // The numbers within a row differ, so two swapped payload fields fail the test. The two rate
    // rows check a whole number and a fraction, and the class count of -1 checks that the sign
    // survives.
    const Case cases[] = {
        {AudioBusUnavailable{BusDirection::Output, 1}, "VST3 Output bus 1 is unavailable for audio"},
        {BusFrameMismatch{BusDirection::Input, 0, 1, 256, 512},
         "VST3 Input bus 0, channel 1 has 256 frames, expected 512"},
        {AbiCall{"getBusInfo(audio)", 1}, "VST3 ABI call `getBusInfo(audio)` failed with status 1"},
        {AutomationError{PointOutsideBlock{7, 600, 512}},
         "automation parameter 7 has a point at sample 600 outside its 512-frame block"},
        {AutomationError{LaneLimit{65, 64}}, "65 parameter lanes exceed the prepared limit of 64"},
        {EventRateMismatch{44100, 48000},
         "VST3 event routing needs matching rates, but the source is 44100 Hz and the destination is 48000 Hz"},
        {EventRateMismatch{44100.5, 48000},
         "VST3 event routing needs matching rates, but the source is 44100.5 Hz and the destination is 48000 Hz"},
        {LibraryLoad{"/x/a.so", "ModuleEntry returned false"},
         "failed to load VST3 library /x/a.so: ModuleEntry returned false"},
        {MissingFactory{"/x/a.so"}, "VST3 module does not export GetPluginFactory: /x/a.so"},
        {UnsupportedProgramCount{8193}, "VST3 controller reported an unsupported program count of 8193"},
        {UnsupportedClassCount{-1}, "VST3 factory reported an unsupported class count of -1"},
        {StateClassMismatch{"aa", "bb"}, "VST3 state belongs to class aa, expected bb"},
        {ClockOverrun{600, 0, 512}, "VST3 process clock supplied 600 frames at offset 0, maximum 512"},
        {InvalidEventInput{0, 12}, "invalid VST3 event for input bus 0 at block offset 12"},
        {StateEncoding{host_error_text::plugin_mutex_poisoned}, "state encoding error: plugin mutex poisoned"},
        {AudioLayoutNeedsPreparation{}, "the VST3 audio layout needs preparation after an I/O change"},
        {MidiBlockLimit{8}, "the VST3 MIDI controller block exceeds its limit of 8 mapped changes"},
        {Io{std::make_error_code(std::errc::no_such_file_or_directory)}, "I/O error: No such file or directory"},
    };
    // EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
}

}  // namespace
}  // namespace tarvel::vst3host
