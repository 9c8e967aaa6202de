/*
 * Describes a module to the host in fixed binary form. The host finds the exports by name, obtains
 * the factory from one of them, reads class descriptions by index into structs it supplies, and
 * then asks for an object by class id and interface id. Later factory versions inherit from
 * earlier ones, so their new methods follow the old ones in the call table. The order of virtual
 * methods and struct fields is part of the contract and must not change.
 */
#pragma once
// The module's factory, the plug-in base every created object answers, and the module's exported
// entry points as Linux loads them (ModuleEntry/ModuleExit with InitDll/ExitDll as the alternative).

#include "vst3-abi/base.hpp"

namespace tarvel::vst3 {

// A plug-in object's life: initialise with the host's context, terminate before the last release.
class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    static constexpr Uid iid = uid_from_text("22888DDB-156E-45AE-8358-B34808190625");

protected:
    // Protected and non-virtual: nobody can delete through the interface, and no destructor entry
    // appears in the call table, where it would break the agreed method order.
    ~IPluginBase() = default;
};

struct PFactoryInfo {
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    std::int32_t flags;
};
// 64 + 256 + 128 characters and a four-byte integer make 452, with no padding.
static_assert(sizeof(PFactoryInfo) == 452);

struct PClassInfo {
    TUID cid;
    std::int32_t cardinality;
    char8 category[32];
    char8 name[64];
};
static_assert(sizeof(PClassInfo) == 116);
// The name starts after a 16-byte id, a four-byte count and 32 characters: 16 + 4 + 32 = 52.
static_assert(offsetof(PClassInfo, name) == 52);

struct PClassInfo2 {
    TUID cid;
    std::int32_t cardinality;
    char8 category[32];
    char8 name[64];
    std::uint32_t classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248);

// Only name, vendor and the two versions are wide. The name takes 128 bytes instead of 64, so
// classFlags moves from offset 116 in PClassInfo2 to 180, and the two structs cannot stand in for
// each other.
struct PClassInfoW {
    TUID cid;
    std::int32_t cardinality;
    char8 category[32];
    char16 name[64];
    std::uint32_t classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};
static_assert(sizeof(PClassInfoW) == 696);

inline constexpr std::int32_t kManyInstances = 0x7FFFFFFF;
inline constexpr std::string_view kVstAudioEffectClass = "Audio Module Class";
inline constexpr std::string_view kVstComponentControllerClass = "Component Controller Class";

// The module's class list and the way to make its objects.
class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual std::int32_t countClasses() = 0;
    virtual tresult getClassInfo(std::int32_t index, PClassInfo* info) = 0;
    // Both ids are passed as pointers to raw id bytes, not printed text, so a zero byte does not
    // end them.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

    static constexpr Uid iid = uid_from_text("7A4D811C-5211-4A1F-AED9-D2EE0B43BF9F");

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(std::int32_t index, PClassInfo2* info) = 0;

    static constexpr Uid iid = uid_from_text("0007B650-F24B-4C0B-A464-EDB9F00B2ABB");

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(std::int32_t index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;

    static constexpr Uid iid = uid_from_text("4555A2AB-C123-4E57-9B12-291036878931");

protected:
    ~IPluginFactory3() = default;
};

// The module's exports, with the names a host looks up.
using ModuleEntryFunction = bool (*)(void* library_handle);
using ModuleExitFunction = bool (*)();
using InitDllFunction = bool (*)();
using ExitDllFunction = bool (*)();
using GetPluginFactoryFunction = IPluginFactory* (*)();

inline constexpr const char* kModuleEntryName = "ModuleEntry";
inline constexpr const char* kModuleExitName = "ModuleExit";
inline constexpr const char* kInitDllName = "InitDll";
inline constexpr const char* kExitDllName = "ExitDll";
inline constexpr const char* kGetPluginFactoryName = "GetPluginFactory";

}  // namespace tarvel::vst3
