#pragma once
// The interfaces a host implements and hands to a plug-in: its application object, messages with
// their attribute lists, byte streams for state, the component handler for edits and restarts, and
// the connection points through which a component and its controller talk.

#include "vst3-abi/base.hpp"

namespace tarvel::vst3 {

// A seekable byte stream: how state travels between host and plug-in.
class IBStream : public FUnknown {
public:
    enum SeekMode : std::int32_t { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    virtual tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) = 0;
    virtual tresult seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) = 0;
    virtual tresult tell(std::int64_t* pos) = 0;

    static constexpr Uid iid = uid_from_text("C3BF6EA2-3099-4752-9B6B-F9901EE33E9B");

protected:
    ~IBStream() = default;
};

using AttrID = const char*;

// Typed values under text keys, carried by a message.
class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(AttrID id, std::int64_t value) = 0;
    virtual tresult getInt(AttrID id, std::int64_t& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    virtual tresult getString(AttrID id, TChar* string, std::uint32_t sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, std::uint32_t sizeInBytes) = 0;
    virtual tresult getBinary(AttrID id, const void*& data, std::uint32_t& sizeInBytes) = 0;

    static constexpr Uid iid = uid_from_text("1E5F0AEB-CC7F-4533-A254-401138AD5EE4");

protected:
    ~IAttributeList() = default;
};

// A named message with attributes, sent between connection points.
class IMessage : public FUnknown {
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;

    static constexpr Uid iid = uid_from_text("936F033B-C6C0-47DB-BB08-82F813C1E613");

protected:
    ~IMessage() = default;
};

class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr Uid iid = uid_from_text("70A4156F-6E6E-4026-9891-48BFAA60D8D1");

protected:
    ~IConnectionPoint() = default;
};

// The host's context object given to `initialize`: its name and the objects it makes for plug-ins.
class IHostApplication : public FUnknown {
public:
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;

    static constexpr Uid iid = uid_from_text("58E595CC-DB2D-4969-8B6A-AF8C36A664E5");

protected:
    ~IHostApplication() = default;
};

// Lets a plug-in ask which of its interfaces the host will use.
class IPlugInterfaceSupport : public FUnknown {
public:
    virtual tresult isPlugInterfaceSupported(const TUID iid) = 0;

    static constexpr Uid iid = uid_from_text("4FB58B9E-9EAA-4E0F-AB36-1C1CCCB56FEA");

protected:
    ~IPlugInterfaceSupport() = default;
};

using ParamID = std::uint32_t;
using ParamValue = double;
inline constexpr ParamID kNoParamId = 0xFFFFFFFFu;

// Flags of `restartComponent`.
enum RestartFlags : std::int32_t {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
    kKeyswitchChanged = 1 << 10,
};

// How a controller reports the user's edits and asks the host to re-read it.
class IComponentHandler : public FUnknown {
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(std::int32_t flags) = 0;

    static constexpr Uid iid = uid_from_text("93A0BEA3-0BD0-45DB-8E89-0B0CC1E46AC6");

protected:
    ~IComponentHandler() = default;
};

}  // namespace tarvel::vst3
