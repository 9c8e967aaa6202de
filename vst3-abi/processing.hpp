/*
 * Lays out what passes between host and processor around each block of audio. The host settles bus
 * arrangements and a ProcessSetup first, then hands a ProcessData to every process call; that
 * struct points to the audio buffers, parameter queues, event lists and transport. Flags and type
 * fields decide which context fields and union members may be read. The assertions fix offsets and
 * sizes for eight-byte pointers, because the two sides are built separately and share this memory
 * directly.
 */
#pragma once
// Audio processing: bus arrangements, the set-up and per-call process data, the transport context,
// note and other events, and parameter change queues.

#include "vst3-abi/component.hpp"

namespace tarvel::vst3 {

using SpeakerArrangement = std::uint64_t;
using Sample32 = float;
using Sample64 = double;
using TSamples = std::int64_t;
using TQuarterNotes = double;

// Each bit stands for one speaker, so the number of set bits is the channel count. Mono is its own
// bit 19, not the left speaker alone: kMono is 0x80000 while kStereo is 3.
inline constexpr SpeakerArrangement kSpeakerL = 1ull << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1ull << 1;
inline constexpr SpeakerArrangement kSpeakerM = 1ull << 19;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement kMono = kSpeakerM;

inline constexpr std::int32_t kRealtime = 0;
inline constexpr std::int32_t kPrefetch = 1;
inline constexpr std::int32_t kOffline = 2;
inline constexpr std::int32_t kSample32 = 0;
inline constexpr std::int32_t kSample64 = 1;

struct ProcessSetup {
    std::int32_t processMode;
    std::int32_t symbolicSampleSize;
    std::int32_t maxSamplesPerBlock;
    double sampleRate;
};
static_assert(sizeof(ProcessSetup) == 24);
// Three four-byte integers end at 12, and four bytes of padding bring the double to 16.
static_assert(offsetof(ProcessSetup, sampleRate) == 16);

struct AudioBusBuffers {
    std::int32_t numChannels;
    // Bit n marks channel n as silent.
    std::uint64_t silenceFlags;
    // Both members share one pointer; symbolicSampleSize of the process call says which is meant.
    // Each points to an array of numChannels channel pointers.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);

struct Chord {
    std::uint8_t keyNote;
    std::uint8_t rootNote;
    std::int16_t chordMask;
};

struct FrameRate {
    std::uint32_t framesPerSecond;
    std::uint32_t flags;
};

// Bits of `ProcessContext::state`.
enum ProcessContextState : std::uint32_t {
    kPlaying = 1u << 1,
    kCycleActive = 1u << 2,
    kRecording = 1u << 3,
    // From here on the bits vouch for fields of ProcessContext, and a reader must test the bit
    // before using the field. For example, tempo means nothing without kTempoValid. sampleRate and
    // projectTimeSamples have no such bit.
    kSystemTimeValid = 1u << 8,
    kProjectTimeMusicValid = 1u << 9,
    kTempoValid = 1u << 10,
    kBarPositionValid = 1u << 11,
    kCycleValid = 1u << 12,
    kTimeSigValid = 1u << 13,
    kSmpteValid = 1u << 14,
    kClockValid = 1u << 15,
    kContTimeValid = 1u << 17,
    kChordValid = 1u << 18,
};

// The transport at the first sample of a process call. ("continous" is the interface's spelling.)
struct ProcessContext {
    std::uint32_t state;
    double sampleRate;
    TSamples projectTimeSamples;
    std::int64_t systemTime;
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    // Chord fills exactly four bytes, 88 to 91, so the subframe offset lands at 92 and frameRate
    // at 96. Growing it would shift everything behind it.
    Chord chord;
    std::int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    std::int32_t samplesToNextClock;
};
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(ProcessContext) == 112);

// Event types and flags.
enum EventTypes : std::uint16_t {
    kNoteOnEvent = 0,
    kNoteOffEvent = 1,
    kDataEvent = 2,
    kPolyPressureEvent = 3,
    kNoteExpressionValueEvent = 4,
    kNoteExpressionTextEvent = 5,
    kChordEvent = 6,
    kScaleEvent = 7,
    kNoteExpressionIntValueEvent = 8,
    kLegacyMIDICCOutEvent = 65535,
};
inline constexpr std::uint16_t kIsLive = 1u << 0;

struct NoteOnEvent {
    std::int16_t channel;
    std::int16_t pitch;
    float tuning;
    float velocity;
    std::int32_t length;
    std::int32_t noteId;
};
// Not a shortened NoteOnEvent: velocity comes before tuning here and after it there, so the two
// cannot be read through one another. noteId links the release to the note it ends.
struct NoteOffEvent {
    std::int16_t channel;
    std::int16_t pitch;
    float velocity;
    std::int32_t noteId;
    float tuning;
};
struct DataEvent {
    std::uint32_t size;
    std::uint32_t type;
    // Only the pointer is part of the event. Copying an Event leaves both copies looking at the
    // same bytes, so whoever keeps one beyond the call must copy the data too.
    const std::uint8_t* bytes;
};
struct PolyPressureEvent {
    std::int16_t channel;
    std::int16_t pitch;
    float pressure;
    std::int32_t noteId;
};
struct NoteExpressionValueEvent {
    std::uint32_t typeId;
    std::int32_t noteId;
    double value;
};
struct NoteExpressionTextEvent {
    std::uint32_t typeId;
    std::int32_t noteId;
    std::uint32_t textLen;
    const TChar* text;
};
struct ChordEvent {
    std::int16_t root;
    std::int16_t bassNote;
    std::int16_t mask;
    std::uint16_t textLen;
    const TChar* text;
};
struct ScaleEvent {
    std::int16_t root;
    std::int16_t mask;
    std::uint16_t textLen;
    const TChar* text;
};
struct NoteExpressionIntValueEvent {
    std::uint32_t typeId;
    std::int32_t noteId;
    std::uint64_t value;
};
struct LegacyMIDICCOutEvent {
    std::uint8_t controlNumber;
    std::int8_t channel;
    std::int8_t value;
    std::int8_t value2;
};
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16 && sizeof(DataEvent) == 16);
// The expression text event has three four-byte fields and four bytes of padding before its
// pointer: 12 + 4 + 8 = 24. ChordEvent packs four 16-bit fields into 8 bytes and needs none;
// ScaleEvent has three and is padded by two.
static_assert(sizeof(NoteExpressionTextEvent) == 24 && sizeof(ChordEvent) == 16 && sizeof(ScaleEvent) == 16);

// The common header ends at byte 20 and the union starts at 24, because some members need
// eight-byte alignment. Its largest member takes 24 bytes, which gives 48 in all.
struct Event {
    std::int32_t busIndex;
    std::int32_t sampleOffset;
    TQuarterNotes ppqPosition;
    std::uint16_t flags;
    std::uint16_t type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        ChordEvent chord;
        ScaleEvent scale;
        NoteExpressionIntValueEvent noteExpressionIntValue;
        LegacyMIDICCOutEvent midiCCOut;
    };
};
static_assert(offsetof(Event, ppqPosition) == 8);
static_assert(offsetof(Event, type) == 18);
static_assert(offsetof(Event, noteOn) == 24);
static_assert(sizeof(Event) == 48);

class IEventList : public FUnknown {
public:
    virtual std::int32_t getEventCount() = 0;
    // The event is written into the caller's object, so the caller provides the storage.
    virtual tresult getEvent(std::int32_t index, Event& e) = 0;
    virtual tresult addEvent(Event& e) = 0;

    static constexpr Uid iid = uid_from_text("3A2C4214-3463-49FE-B2C4-F397B9695A44");

protected:
    ~IEventList() = default;
};

// One parameter's changes within a process call, as points the plug-in ramps between.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual std::int32_t getPointCount() = 0;
    virtual tresult getPoint(std::int32_t index, std::int32_t& sampleOffset, ParamValue& value) = 0;
    // The index is an output: it receives the position at which the point was placed.
    virtual tresult addPoint(std::int32_t sampleOffset, ParamValue value, std::int32_t& index) = 0;

    static constexpr Uid iid = uid_from_text("01263A18-ED07-4F6F-98C9-D3564686F9BA");

protected:
    ~IParamValueQueue() = default;
};

class IParameterChanges : public FUnknown {
public:
    virtual std::int32_t getParameterCount() = 0;
    // The index is a position in this list, not a parameter id; the id comes from the returned
    // queue's getParameterId.
    virtual IParamValueQueue* getParameterData(std::int32_t index) = 0;
    // The id travels by reference, which is an address in the binary call, so passing it by value
    // instead would break the agreement with the other side.
    virtual IParamValueQueue* addParameterData(const ParamID& id, std::int32_t& index) = 0;

    static constexpr Uid iid = uid_from_text("A4779663-0BB6-4A56-B443-84A8466FEB9D");

protected:
    ~IParameterChanges() = default;
};

// The mode and sample size repeat those of ProcessSetup, and numSamples may not exceed its
// maxSamplesPerBlock. Five integers end at 20, padding leads to 24, and seven pointers fill the
// rest up to 80. The parameter, event and context pointers may be null and need a check before
// use.
struct ProcessData {
    std::int32_t processMode;
    std::int32_t symbolicSampleSize;
    std::int32_t numSamples;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};
static_assert(offsetof(ProcessData, inputs) == 24);
static_assert(offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ProcessData) == 80);

// The audio processing interface of a component.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, std::int32_t numIns, SpeakerArrangement* outputs,
                                       std::int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, std::int32_t index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(std::int32_t symbolicSampleSize) = 0;
    virtual std::uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual std::uint32_t getTailSamples() = 0;

    static constexpr Uid iid = uid_from_text("42043F99-B7DA-453C-A569-E79D9AAEC33D");

protected:
    ~IAudioProcessor() = default;
};

// Which parts of the process context a processor reads, so a host may leave the others unfilled.
class IProcessContextRequirements : public FUnknown {
public:
    // These bits are numbered differently from ProcessContextState and must be translated one by
    // one: tempo is bit 6 here but kTempoValid is bit 10, and bit 9 means the frame rate here but
    // kProjectTimeMusicValid there.
    enum Flags : std::uint32_t {
        kNeedSystemTime = 1u << 0,
        kNeedContinousTimeSamples = 1u << 1,
        kNeedProjectTimeMusic = 1u << 2,
        kNeedBarPositionMusic = 1u << 3,
        kNeedCycleMusic = 1u << 4,
        kNeedSamplesToNextClock = 1u << 5,
        kNeedTempo = 1u << 6,
        kNeedTimeSignature = 1u << 7,
        kNeedChord = 1u << 8,
        kNeedFrameRate = 1u << 9,
        kNeedTransportState = 1u << 10,
    };
    virtual std::uint32_t getProcessContextRequirements() = 0;

    static constexpr Uid iid = uid_from_text("2A654303-EF76-4E3D-95B5-FE83730EF6D0");

protected:
    ~IProcessContextRequirements() = default;
};

}  // namespace tarvel::vst3
