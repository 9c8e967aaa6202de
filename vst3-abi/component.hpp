/*
 * Declares the pure virtual interfaces a host calls on a plug-in and the plain structs that pass
 * between them. Calls go through vtable slots and structs are shared as raw memory, so method
 * order, field order and field types are a binary contract: reordering or inserting anything
 * breaks plug-ins already built. Much of the data is read by asking for a count and then fetching
 * items by index into a struct the caller owns. Buses are addressed by type, direction and index,
 * parameters by id, and the MIDI mappings lead from controllers to those parameter ids.
 */
#pragma once
// The plug-in side: the component with its buses and state, the edit controller with its
// parameters, the editor view, program lists, and the MIDI controller mappings.

#include "vst3-abi/factory.hpp"
#include "vst3-abi/host.hpp"

namespace tarvel::vst3 {

using MediaType = std::int32_t;
using BusDirection = std::int32_t;
using BusType = std::int32_t;
using IoMode = std::int32_t;
using UnitID = std::int32_t;
using ProgramListID = std::int32_t;

// These aliases are all the same 32-bit integer, so the compiler accepts swapped arguments:
// getBusCount(kOutput, kAudio) compiles but passes 1, 0, which asks for event inputs.
inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;

// Bits of `BusInfo::flags`.
inline constexpr std::uint32_t kDefaultActive = 1u << 0;
// Flags combine with |, so a bus with both bits set holds 3; test single bits with & rather than
// comparing the whole value.
inline constexpr std::uint32_t kIsControlVoltage = 1u << 1;

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    std::int32_t channelCount;
    String128 name;
    BusType busType;
    std::uint32_t flags;
};
// Three 4-byte fields, 256 bytes of name (128 two-byte characters) and two more 4-byte fields make
// 276, with busType at 12 + 256 = 268. A changed field type or added padding stops the build here
// instead of corrupting data at run time.
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, busType) == 268);

struct RoutingInfo {
    MediaType mediaType;
    std::int32_t busIndex;
    std::int32_t channel;
};
static_assert(sizeof(RoutingInfo) == 12);

// The audio part of a plug-in: buses, activation and state.
class IComponent : public IPluginBase {
public:
    // The array parameter is really a pointer, so the caller must supply room for all 16 bytes of
    // the id.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual std::int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    // Valid indices run from 0 to getBusCount - 1 for the same type and direction.
    virtual tresult getBusInfo(MediaType type, BusDirection dir, std::int32_t index, BusInfo& bus) = 0;
    // inInfo is the question and outInfo the answer, though both are passed as non-const
    // references.
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, std::int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

    static constexpr Uid iid = uid_from_text("E831FF31-F2D5-4301-928E-BBEE25697802");

protected:
    // Protected and non-virtual: callers cannot delete through the interface and must use
    // release(), and no destructor slots are added to the vtable, which would shift the methods of
    // derived classes.
    ~IComponent() = default;
};

// Describes one parameter. Its id is what the other calls take; the index used to fetch this
// struct is just a position in the list.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // The number of steps between values, so 1 means two states and 0 means a continuous
    // parameter.
    std::int32_t stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    std::int32_t flags;
};
static_assert(sizeof(ParameterInfo) == 792);
// The id and three 256-byte strings take 772 bytes and stepCount ends at 776, a multiple of 8, so
// the 8-byte default value follows without padding.
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);

// Edges rather than a size: the width is right - left and the height is bottom - top.
struct ViewRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// A forward declaration is enough, because the view just takes a pointer to it.
class IPlugFrame;

// A plug-in's editor window content.
class IPlugView : public FUnknown {
public:
    // Yes is kResultTrue, which is 0, and no is kResultFalse, which is 1. Compare with kResultTrue
    // here and in canResize; using the result as a condition inverts the answer.
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // The meaning of parent depends on type, which names the platform's kind of window. removed()
    // ends what this call starts.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, std::int16_t keyCode, std::int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, std::int16_t keyCode, std::int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

    static constexpr Uid iid = uid_from_text("5BC32507-D060-49EA-A615-1B522B755B29");

protected:
    ~IPlugView() = default;
};

// The plug-in's parameters and its editor.
class IEditController : public IPluginBase {
public:
    // Receives the state written by the component's getState, so the controller can match its
    // parameters to it. The controller's own state goes through the setState and getState below.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual std::int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(std::int32_t paramIndex, ParameterInfo& info) = 0;
    // The string parameter carries no length, so the caller must pass a buffer of 128 characters.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    // Normalized values run from 0 to 1 and plain values use the parameter's own scale; the getter
    // and setter below work with normalized ones.
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // Hands the caller a reference that it must release; null means there is no view.
    virtual IPlugView* createView(FIDString name) = 0;

    static constexpr Uid iid = uid_from_text("DCD7BBE3-7742-448D-A874-AACC979C759E");

protected:
    ~IEditController() = default;
};

// Units form a tree through parentUnitId, and programListId refers to the id of a ProgramListInfo,
// not to its position.
struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};
static_assert(sizeof(UnitInfo) == 268);

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    std::int32_t programCount;
};
static_assert(sizeof(ProgramListInfo) == 264);

// Units and program lists (a plug-in's presets).
class IUnitInfo : public FUnknown {
public:
    virtual std::int32_t getUnitCount() = 0;
    virtual tresult getUnitInfo(std::int32_t unitIndex, UnitInfo& info) = 0;
    virtual std::int32_t getProgramListCount() = 0;
    // Takes a position in the list of lists, while getProgramName and its neighbours take the id
    // found in info. Both are 32-bit integers, so a mix-up compiles: the list at index 0 may have
    // id 5, and then 5 is what to pass.
    virtual tresult getProgramListInfo(std::int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, std::int32_t programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, std::int32_t programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, std::int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, std::int32_t programIndex, std::int16_t midiPitch,
                                        String128 name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, std::int32_t busIndex, std::int32_t channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(std::int32_t listOrUnitId, std::int32_t programIndex, IBStream* data) = 0;

    static constexpr Uid iid = uid_from_text("3D4BD6B5-913A-4FD2-A886-E768A5EB92C1");

protected:
    ~IUnitInfo() = default;
};

// Only its id is used: the host reports whether it supports it.
inline constexpr Uid kIProgramListDataIid = uid_from_text("8683B01F-7B35-4F70-A265-1DEC353AF4FF");

using CtrlNumber = std::int16_t;
// Controller numbers beyond the 128 MIDI control changes.
inline constexpr CtrlNumber kAfterTouch = 128;
// Numbering continues after 128, so a table indexed by controller needs 130 entries to reach pitch
// bend and 133 to hold all the numbers below.
inline constexpr CtrlNumber kPitchBend = 129;
inline constexpr CtrlNumber kCtrlProgramChange = 130;
inline constexpr CtrlNumber kCtrlPolyPressure = 131;
inline constexpr CtrlNumber kCtrlQuarterFrame = 132;

// MIDI 1.0 controllers to parameters, asked one controller at a time.
class IMidiMapping : public FUnknown {
public:
    // The return code tells whether a mapping exists; id is meaningful just when it is
    // kResultTrue.
    virtual tresult getMidiControllerAssignment(std::int32_t busIndex, std::int16_t channel,
                                                CtrlNumber midiControllerNumber, ParamID& id) = 0;

    static constexpr Uid iid = uid_from_text("DF0FF9F7-49B7-4669-B63A-B7327ADBF5E5");

protected:
    ~IMidiMapping() = default;
};

struct Midi1ControllerParamIDAssignment {
    ParamID pId;
    std::int32_t busIndex;
    std::int16_t channel;
    CtrlNumber controller;
};
static_assert(sizeof(Midi1ControllerParamIDAssignment) == 12);

// A MIDI 2.0 controller address: bank and index of a registered or assignable controller.
struct Midi2Controller {
    // Each 7-bit field shares a byte with a 1-bit field, and on x86-64 the first one declared
    // takes the low bits: bank 1 with registered set is 0x81. A value above 127 loses its upper
    // bits, so 128 is stored as 0.
    std::uint8_t bank : 7;
    std::uint8_t registered : 1;
    std::uint8_t index : 7;
    std::uint8_t reserved : 1;
};
static_assert(sizeof(Midi2Controller) == 2);

struct Midi2ControllerParamIDAssignment {
    ParamID pId;
    std::int32_t busIndex;
    std::int16_t channel;
    Midi2Controller controller;
};
static_assert(sizeof(Midi2ControllerParamIDAssignment) == 12);

// The caller owns the array and states its length in count. Methods receive the list as const, but
// map points to writable entries, which is how the plug-in fills them in.
struct Midi1ControllerParamIDAssignmentList {
    std::uint32_t count;
    Midi1ControllerParamIDAssignment* map;
};
struct Midi2ControllerParamIDAssignmentList {
    std::uint32_t count;
    Midi2ControllerParamIDAssignment* map;
};
// The 4-byte count is followed by 4 bytes of padding that align the 8-byte pointer.
static_assert(sizeof(Midi2ControllerParamIDAssignmentList) == 16);

// All assignments at once, MIDI 1.0 and MIDI 2.0 controllers alike. The counts are returned in a
// 32-bit register; hosts read them signed so that a misbehaving plug-in's huge count shows as such.
class IMidiMapping2 : public FUnknown {
public:
    // Ask for this number first and size the array from it. Reject a negative result before
    // storing it in the unsigned count, where -1 would become 4294967295.
    virtual std::int32_t getNumMidi1ControllerAssignments(BusDirection direction) = 0;
    virtual tresult getMidi1ControllerAssignments(BusDirection direction,
                                                  const Midi1ControllerParamIDAssignmentList& list) = 0;
    virtual std::int32_t getNumMidi2ControllerAssignments(BusDirection direction) = 0;
    virtual tresult getMidi2ControllerAssignments(BusDirection direction,
                                                  const Midi2ControllerParamIDAssignmentList& list) = 0;

    static constexpr Uid iid = uid_from_text("6DE14B88-03F9-4F09-A255-2F0F9326593E");

protected:
    ~IMidiMapping2() = default;
};

}  // namespace tarvel::vst3
