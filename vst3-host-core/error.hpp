/*
 * Models each host failure as its own small struct and gathers the structs into one tagged union,
 * which callers query with is<T>() or turn into text with display(). Automation lane failures form
 * a second union nested in the first: an AutomationError is wrapped in host_error::Automation on
 * its way into Vst3HostError and keeps its own detail there. Both unions are closed lists, so a
 * struct that is not named in one cannot be carried by it. The usual route out of a function is
 * std::expected: the failing branch fills a payload struct, converts it to Vst3HostError and
 * returns it through std::unexpected, as parse_class_uid does.
 */
#pragma once
// The one error type of the VST3 host layer. Every fallible host operation returns it; its display
// text is what a status line or a probe reply shows, so each condition has exactly one wording.

#include <concepts>
#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>
#include <variant>

namespace tarvel::vst3host {

// Errors of block automation lanes, carried inside the host error.
namespace automation_error {
struct LaneLimit {
    std::uint64_t count;
    std::uint64_t limit;
};
// The count is 16 bits wide, unlike the 64-bit one in LaneLimit, so brace-initialising it from a
// wider runtime value needs an explicit cast.
struct LaneReserveFailed {
    std::uint16_t count;
};
struct ParameterOrder {
    std::uint32_t id;
};
struct MissingInitialPoint {
    std::uint32_t id;
};
struct PointRangeOutsideBuffer {
    std::uint32_t id;
};
struct PointOutsideBlock {
    std::uint32_t id;
    std::uint64_t sample;
    std::uint64_t length;
};
struct SampleNotIncreasing {
    std::uint32_t id;
    std::uint64_t sample;
};
struct NonFiniteValue {
    std::uint32_t id;
    std::uint64_t sample;
};
struct QueueUnavailable {};
}  // namespace automation_error

// Declares no constructor, so it is built as an aggregate around one of the listed structs, for
// example AutomationError{automation_error::ParameterOrder{7}}.
struct AutomationError {
    std::variant<automation_error::LaneLimit, automation_error::LaneReserveFailed, automation_error::ParameterOrder,
                 automation_error::MissingInitialPoint, automation_error::PointRangeOutsideBuffer,
                 automation_error::PointOutsideBlock, automation_error::SampleNotIncreasing,
                 automation_error::NonFiniteValue, automation_error::QueueUnavailable>
        value;

    [[nodiscard]] std::string display() const;
    friend bool operator==(const AutomationError&, const AutomationError&) = default;
};

// The audio bus errors carry the direction as a field, while the event bus errors split input and
// output into separate types.
enum class BusDirection : std::uint8_t { Input, Output };

namespace host_error {
struct BundleNotFound {
    std::string path;
};
struct LibraryLoad {
    std::string path;
    std::string message;
};
struct MissingFactory {
    std::string path;
};
struct UnsupportedClassCount {
    std::int32_t count;
};
// list_programs returns this when the first program list is longer than the maximum it was given.
// The count is the plug-in's own figure, not that maximum.
struct UnsupportedProgramCount {
    std::int32_t count;
};
struct ClassNotFound {
    std::string uid;
};
// Holds the text as the caller passed it, surrounding white space included, so the message shows
// the real input. The tests pin the wording as "invalid VST3 UID string: " followed by this text.
struct InvalidUid {
    std::string text;
};
struct AbiCall {
    std::string call;
    std::int32_t status;
};
struct InvalidAudioConfig {
    std::string text;
};
// A condition without fields is told apart by its type alone, so is<T>() gives a caller everything
// there is to know about it.
struct PlanarEntryRequired {};
struct PreparedForStereo {};
struct OfflineModeRequired {};
struct BounceLayoutChanged {};
struct BounceExceedsBuffer {};
struct InvalidOutputCapture {};
struct OutputCaptureReserveFailed {};
struct EventOutputBusUnavailable {
    std::uint32_t bus;
};
struct EventOutputsNeedPreparation {};
struct NoCompletedEventOutput {};
struct EventInputBusUnavailable {
    std::uint32_t bus;
};
struct EventInputsNeedPreparation {};
struct EventInputBusRepeated {
    std::uint32_t bus;
};
struct EventInputOverflow {};
struct InvalidEventInput {
    std::uint32_t bus;
    std::uint64_t offset;
};
struct MidiOutputUnrepresentable {
    std::uint8_t message;
};
struct EventWritesRejected {};
struct EventRateMismatch {
    double source;
    double destination;
};
// Here expected comes before found, while the bus, sidechain and frame mismatches below put found
// first. The fields share a type, so a positional initialiser in the wrong order still compiles
// and swaps the figures.
struct EventBlockMismatch {
    std::uint64_t expected;
    std::uint64_t found;
};
struct MidiMappingNotPrepared {};
struct MidiMappingChanged {};
struct InvalidMidiMapping {};
struct MidiMappingLimit {
    std::uint64_t limit;
};
struct InvalidControllerEvent {
    std::uint64_t index;
};
struct MidiBlockLimit {
    std::uint64_t limit;
};
struct AudioLayoutNeedsPreparation {};
struct RestoreNeedsReplacement {};
struct AudioBusUnavailable {
    BusDirection direction;
    std::uint32_t bus;
};
struct AudioBusRepeated {
    BusDirection direction;
    std::uint32_t bus;
};
struct BusChannelMismatch {
    BusDirection direction;
    std::uint32_t bus;
    std::uint64_t found;
    std::uint64_t expected;
};
// Bus and channel are positions, found and expected are the compared frame counts. Designated
// initialisers keep the three neighbouring 64-bit fields from being mixed up.
struct BusFrameMismatch {
    BusDirection direction;
    std::uint32_t bus;
    std::uint64_t channel;
    std::uint64_t found;
    std::uint64_t expected;
};
struct NoMainBusPair {};
struct StereoFrameMismatch {
    std::uint64_t left;
    std::uint64_t right;
};
struct SidechainChannelMismatch {
    std::uint64_t found;
    std::uint64_t expected;
};
struct SidechainFrameMismatch {
    std::uint64_t channel;
    std::uint64_t found;
    std::uint64_t expected;
};
struct InvalidClockPosition {
    std::uint64_t offset;
};
struct ClockOverrun {
    std::uint64_t supplied;
    std::uint64_t offset;
    std::uint64_t maximum;
};
// Adds one level of nesting: the host error reports this alternative, and the precise lane failure
// is found in error.value.
struct Automation {
    AutomationError error;
};
struct ProcessorUnavailable {};
struct NoteEventReserveFailed {
    std::uint64_t count;
};
struct EditorUnavailable {
    std::string text;
};
struct StateEncoding {
    std::string text;
};
struct StateClassMismatch {
    std::string state_class;
    std::string expected;
};
struct StateTooLarge {};
struct ReplacementRetired {};
// Keeps the whole std::error_code, so the category travels with the number and the value can still
// be compared or turned into a message.
struct Io {
    std::error_code error;
};
}  // namespace host_error

// Fixed texts that several operations carry as payloads.
namespace host_error_text {
inline constexpr const char* plugin_mutex_poisoned = "plugin mutex poisoned";
inline constexpr const char* controller_state_needs_separate_controller =
    "saved controller state requires a separate edit controller";
inline constexpr const char* editor_thread_exited = "editor thread exited before attaching";
}  // namespace host_error_text

// Whether `T` is one of the types of the variant `Variant`.
template <class T, class Variant>
inline constexpr bool is_variant_alternative = false;
// The fold compares exact types, so a const or reference form of an alternative does not match;
// the constructor below strips those qualifiers before asking.
template <class T, class... Alternatives>
inline constexpr bool is_variant_alternative<T, std::variant<Alternatives...>> = (std::same_as<T, Alternatives> || ...);

// Has no default constructor, so an instance starts from a concrete condition. The constructors
// are implicit, which lets a payload struct be used where a host error is expected. A new
// condition needs both its struct and an entry in this list, otherwise the constrained constructor
// rejects it.
struct Vst3HostError {
    std::variant<host_error::BundleNotFound, host_error::LibraryLoad, host_error::MissingFactory,
                 host_error::UnsupportedClassCount, host_error::UnsupportedProgramCount, host_error::ClassNotFound,
                 host_error::InvalidUid, host_error::AbiCall, host_error::InvalidAudioConfig,
                 host_error::PlanarEntryRequired, host_error::PreparedForStereo, host_error::OfflineModeRequired,
                 host_error::BounceLayoutChanged, host_error::BounceExceedsBuffer, host_error::InvalidOutputCapture,
                 host_error::OutputCaptureReserveFailed, host_error::EventOutputBusUnavailable,
                 host_error::EventOutputsNeedPreparation, host_error::NoCompletedEventOutput,
                 host_error::EventInputBusUnavailable, host_error::EventInputsNeedPreparation,
                 host_error::EventInputBusRepeated, host_error::EventInputOverflow, host_error::InvalidEventInput,
                 host_error::MidiOutputUnrepresentable, host_error::EventWritesRejected, host_error::EventRateMismatch,
                 host_error::EventBlockMismatch, host_error::MidiMappingNotPrepared, host_error::MidiMappingChanged,
                 host_error::InvalidMidiMapping, host_error::MidiMappingLimit, host_error::InvalidControllerEvent,
                 host_error::MidiBlockLimit, host_error::AudioLayoutNeedsPreparation,
                 host_error::RestoreNeedsReplacement, host_error::AudioBusUnavailable, host_error::AudioBusRepeated,
                 host_error::BusChannelMismatch, host_error::BusFrameMismatch, host_error::NoMainBusPair,
                 host_error::StereoFrameMismatch, host_error::SidechainChannelMismatch,
                 host_error::SidechainFrameMismatch, host_error::InvalidClockPosition, host_error::ClockOverrun,
                 host_error::Automation, host_error::ProcessorUnavailable, host_error::NoteEventReserveFailed,
                 host_error::EditorUnavailable, host_error::StateEncoding, host_error::StateClassMismatch,
                 host_error::StateTooLarge, host_error::ReplacementRetired, host_error::Io>
        value;

    // Only the variant's own alternatives convert, so asking whether some other type (an expected
    // holding this error, say) converts never recurses into this constructor.
    template <class Alternative>
    requires is_variant_alternative < std::remove_cvref_t<Alternative>,
    decltype(value) > Vst3HostError(Alternative alternative) : value(std::move(alternative)) {}
    // AutomationError is not itself an alternative, so the template above does not accept it and
    // this overload wraps it. An error holding NonFiniteValue{5, 64} then answers true to
    // is<host_error::Automation>(). A bare automation_error struct has to be put into an
    // AutomationError first.
    Vst3HostError(AutomationError error) : value(host_error::Automation{std::move(error)}) {}

    [[nodiscard]] std::string display() const;
    // Takes a type from the host list; asking for AutomationError or a lane struct does not
    // compile.
    template <class Alternative>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<Alternative>(value);
    }
};

[[nodiscard]] std::string display(BusDirection direction);

}  // namespace tarvel::vst3host
