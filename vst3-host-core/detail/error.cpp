/*
 * Turns the host's error values into the sentences a user or a log reader sees. Each error holds a
 * variant, and display() visits it with a set of lambdas, one per alternative, that put the
 * payload into English text. An automation error can be shown by itself or inside a host error,
 * whose text is then the automation sentence with nothing added. The functions only read the error
 * and share no state, but they build a new string on each call, so showing an error may allocate.
 */
#include "vst3-host-core/error.hpp"

#include <fmt/format.h>

#include "base-core/float_text.hpp"
#include "base-core/overloaded.hpp"

namespace tarvel::vst3host {
namespace {

// Picks the sentence by the alternative the variant holds. There is no catch-all lambda, so an
// alternative added to the variant stops this from compiling until it has a sentence of its own.
std::string automation_text(const AutomationError& error) {
    using namespace automation_error;
    // std::visit needs the same return type from every lambda, which is why the one literal at the
    // end is wrapped in std::string.
    return std::visit(
        base::Overloaded{
            [](const LaneLimit& e) {
                // The requested count comes first, then the limit: LaneLimit{65, 64} reads "65
                // parameter lanes exceed the prepared limit of 64".
                return fmt::format("{} parameter lanes exceed the prepared limit of {}", e.count, e.limit);
            },
            [](const LaneReserveFailed& e) {
                return fmt::format("could not reserve {} VST3 automation lanes", e.count);
            },
            [](const ParameterOrder& e) {
                // Names only the parameter that is out of order; to find its predecessor, look at
                // the lane before it.
                return fmt::format("automation parameter {} must follow the preceding parameter ID", e.id);
            },
            [](const MissingInitialPoint& e) {
                return fmt::format("automation parameter {} needs an initial point at sample zero", e.id);
            },
            [](const PointRangeOutsideBuffer& e) {
                return fmt::format("automation parameter {} has a point range outside the supplied buffer", e.id);
            },
            [](const PointOutsideBlock& e) {
                // Takes the payload as ID, sample, block length: PointOutsideBlock{7, 600, 512}
                // gives sample 600 outside a 512-frame block. The format arguments are matched by
                // position, so swapping two of them still compiles.
                return fmt::format("automation parameter {} has a point at sample {} outside its {}-frame block", e.id,
                                   e.sample, e.length);
            },
            [](const SampleNotIncreasing& e) {
                // One sentence covers both an equal and an earlier sample, so the text alone does
                // not tell which of the two happened.
                return fmt::format("automation parameter {} repeats or reverses sample {}", e.id, e.sample);
            },
            [](const NonFiniteValue& e) {
                return fmt::format("automation parameter {} needs a finite normalized value at sample {}", e.id,
                                   e.sample);
            },
            [](const QueueUnavailable&) { return std::string("the prepared VST3 parameter queue is unavailable"); },
        },
        error.value);
}

// Gives a literal the std::string type that the formatted branches return. A lambda that returned
// the bare literal would have another return type, and std::visit would refuse the whole set. The
// pointer must be a non-null, zero-terminated string.
std::string fixed(const char* text) { return text; }

}  // namespace

// Anything that is not Input reads "Output". The capitalised word lands in the middle of a
// sentence, as in "VST3 Output bus 1 is unavailable for audio".
std::string display(BusDirection direction) { return direction == BusDirection::Input ? "Input" : "Output"; }

// The automation branch of Vst3HostError::display() also comes through here, so a change of
// wording shows in both places.
std::string AutomationError::display() const { return automation_text(*this); }

// Inside this member the plain name display would find the member itself and hide the free
// function for bus directions. The using-declaration in the body brings the free one back into
// scope; without it the calls display(e.direction) in the lambdas would not compile.
std::string Vst3HostError::display() const {
    using namespace host_error;
    using base::shortest_float_text;
    using vst3host::display;
    // Dispatch goes by the type of the payload, so the order of the lambdas has no effect. The Io
    // branch appends std::error_code's own message, so the end of that sentence is worded by the
    // platform's library and not by this table.
    return std::visit(
        base::Overloaded{
            [](const BundleNotFound& e) { return "VST3 bundle not found at " + e.path; },
            [](const LibraryLoad& e) { return fmt::format("failed to load VST3 library {}: {}", e.path, e.message); },
            [](const MissingFactory& e) { return "VST3 module does not export GetPluginFactory: " + e.path; },
            [](const UnsupportedClassCount& e) {
                // The count is shown with its sign, so a factory that answers -1 is reported as -1
                // and not as a huge positive number.
                return fmt::format("VST3 factory reported an unsupported class count of {}", e.count);
            },
            [](const UnsupportedProgramCount& e) {
                return fmt::format("VST3 controller reported an unsupported program count of {}", e.count);
            },
            [](const ClassNotFound& e) { return fmt::format("VST3 class {} was not found in module", e.uid); },
            [](const InvalidUid& e) { return "invalid VST3 UID string: " + e.text; },
            [](const AbiCall& e) { return fmt::format("VST3 ABI call `{}` failed with status {}", e.call, e.status); },
            [](const InvalidAudioConfig& e) { return "invalid audio configuration: " + e.text; },
            [](const PlanarEntryRequired&) {
                // Alternatives without a payload can only state the condition or the remedy; this
                // one tells the caller which way in to use instead.
                return fixed("use the planar audio bus entry point for this VST3 instance");
            },
            [](const PreparedForStereo&) { return fixed("the VST3 instance was prepared for stereo audio"); },
            [](const OfflineModeRequired&) {
                return fixed("prepare the VST3 processor in offline mode before bouncing audio");
            },
            [](const BounceLayoutChanged&) {
                // Latency and layout share one alternative, so the text cannot say which of them
                // changed.
                return fixed("the VST3 processor changed its latency or audio layout during the bounce");
            },
            [](const BounceExceedsBuffer&) {
                return fixed("the requested VST3 bounce exceeds the audio buffer capacity");
            },
            [](const InvalidOutputCapture&) { return fixed("invalid VST3 output capture configuration"); },
            [](const OutputCaptureReserveFailed&) { return fixed("could not reserve VST3 output capture storage"); },
            [](const EventOutputBusUnavailable& e) {
                return fmt::format("VST3 event output bus {} is unavailable", e.bus);
            },
            [](const EventOutputsNeedPreparation&) {
                return fixed("the VST3 event outputs need preparation after an I/O change");
            },
            [](const NoCompletedEventOutput&) { return fixed("there is no completed VST3 event output block"); },
            [](const EventInputBusUnavailable& e) {
                return fmt::format("VST3 event input bus {} is unavailable", e.bus);
            },
            [](const EventInputsNeedPreparation&) { return fixed("the VST3 event inputs need preparation"); },
            [](const EventInputBusRepeated& e) {
                return fmt::format("VST3 event input bus {} is selected more than once", e.bus);
            },
            [](const EventInputOverflow&) { return fixed("VST3 event input exceeds its prepared storage"); },
            [](const InvalidEventInput& e) {
                // Bus first, then offset: InvalidEventInput{0, 12} reads "input bus 0 at block
                // offset 12". Swapped numbers would still form a believable sentence.
                return fmt::format("invalid VST3 event for input bus {} at block offset {}", e.bus, e.offset);
            },
            [](const MidiOutputUnrepresentable& e) {
                return fmt::format("VST3 MIDI output message {} has no processor input representation", e.message);
            },
            [](const EventWritesRejected&) {
                return fixed("the VST3 source processor rejected one or more event writes");
            },
            [](const EventRateMismatch& e) {
                // The rates are floating-point: 44100 prints without a fraction and 44100.5 keeps
                // it, so a small difference that rounding to whole hertz would hide stays visible.
                return fmt::format(
                    "VST3 event routing needs matching rates, but the source is {} Hz and the destination is {} Hz",
                    shortest_float_text(e.source), shortest_float_text(e.destination));
            },
            [](const EventBlockMismatch& e) {
                // Expected comes before found here, the reverse of the channel and frame mismatch
                // sentences further down.
                return fmt::format("VST3 event routing expected {} frames for the destination block, found {}",
                                   e.expected, e.found);
            },
            [](const MidiMappingNotPrepared&) {
                return fixed("prepare the VST3 MIDI controller mapping before delivering controllers");
            },
            [](const MidiMappingChanged&) {
                return fixed("the VST3 MIDI controller mapping changed and needs preparation");
            },
            [](const InvalidMidiMapping&) {
                // Covers a bad configuration as well as a bad assignment, without telling them
                // apart.
                return fixed("the VST3 MIDI controller mapping configuration or assignment is invalid");
            },
            [](const MidiMappingLimit& e) {
                return fmt::format("VST3 MIDI controller mappings exceed the configured limit of {}", e.limit);
            },
            [](const InvalidControllerEvent& e) {
                // Any of three faults ends up here, so the index is what leads back to the event
                // to look at.
                return fmt::format("VST3 controller event {} has an invalid address, value or block offset", e.index);
            },
            [](const MidiBlockLimit& e) {
                // Reports the limit only, not how many changes were asked for; the limit counts
                // mapped changes in a block, while the one above counts mappings.
                return fmt::format("the VST3 MIDI controller block exceeds its limit of {} mapped changes", e.limit);
            },
            [](const AudioLayoutNeedsPreparation&) {
                return fixed("the VST3 audio layout needs preparation after an I/O change");
            },
            [](const RestoreNeedsReplacement&) {
                return fixed("restore state for this VST3 layout through a replacement instance");
            },
            [](const AudioBusUnavailable& e) {
                // VST3 numbers input and output buses separately, so a bus number means little
                // without its direction.
                return fmt::format("VST3 {} bus {} is unavailable for audio", display(e.direction), e.bus);
            },
            [](const AudioBusRepeated& e) {
                return fmt::format("VST3 {} bus {} is bound more than once", display(e.direction), e.bus);
            },
            [](const BusChannelMismatch& e) {
                // Found before expected, as in the other mismatch sentences for audio.
                return fmt::format("VST3 {} bus {} has {} channels, expected {}", display(e.direction), e.bus, e.found,
                                   e.expected);
            },
            [](const BusFrameMismatch& e) {
                // BusFrameMismatch{Input, 0, 1, 256, 512} holds bus, channel, found, expected and
                // reads "VST3 Input bus 0, channel 1 has 256 frames, expected 512".
                return fmt::format("VST3 {} bus {}, channel {} has {} frames, expected {}", display(e.direction), e.bus,
                                   e.channel, e.found, e.expected);
            },
            [](const NoMainBusPair&) { return fixed("the plugin has no mono or stereo main input and output pair"); },
            [](const StereoFrameMismatch& e) {
                // Neither side is called expected, because the two channels are measured against
                // each other.
                return fmt::format("stereo insert input has {} left frames and {} right frames", e.left, e.right);
            },
            [](const SidechainChannelMismatch& e) {
                return fmt::format("sidechain has {} channels, expected {}", e.found, e.expected);
            },
            [](const SidechainFrameMismatch& e) {
                return fmt::format("sidechain channel {} has {} frames, expected {}", e.channel, e.found, e.expected);
            },
            [](const InvalidClockPosition& e) {
                return fmt::format("invalid VST3 process clock position at block offset {}", e.offset);
            },
            [](const ClockOverrun& e) {
                // ClockOverrun{600, 0, 512} reads "supplied 600 frames at offset 0, maximum 512".
                return fmt::format("VST3 process clock supplied {} frames at offset {}, maximum {}", e.supplied,
                                   e.offset, e.maximum);
            },
            [](const Automation& e) { return e.error.display(); },
            [](const ProcessorUnavailable&) { return fixed("the shared VST3 processor is unavailable"); },
            [](const NoteEventReserveFailed& e) {
                return fmt::format("could not reserve {} VST3 note events", e.count);
            },
            [](const EditorUnavailable& e) { return "plugin editor unavailable: " + e.text; },
            [](const StateEncoding& e) { return "state encoding error: " + e.text; },
            [](const StateClassMismatch& e) {
                // The state's own class comes first and the class wanted second; both are shown as
                // the texts they were stored as.
                return fmt::format("VST3 state belongs to class {}, expected {}", e.state_class, e.expected);
            },
            [](const StateTooLarge&) { return fixed("VST3 state exceeds the state stream capacity"); },
            [](const ReplacementRetired&) { return fixed("the VST3 replacement source has been retired"); },
            [](const Io& e) { return "I/O error: " + e.error.message(); },
        },
        value);
}

}  // namespace tarvel::vst3host
