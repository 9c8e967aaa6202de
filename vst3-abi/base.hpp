#pragma once
// The foundation of the VST3 binary interface as a Linux x86-64 host and plug-in see it: result
// codes with their non-Windows values, the 16-byte interface ids in the non-COM byte order, and the
// reference-counted root interface every other interface extends. Written from the public interface
// documentation; host and plug-in code both build on these declarations, so they agree by construction.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarvel::vst3 {

using tresult = std::int32_t;
using TBool = std::uint8_t;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*;
using String128 = TChar[128];
using CString = const char8*;

// Result codes as Linux and macOS builds define them (Windows uses the COM HRESULT values).
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// An interface or class id: 16 bytes. `TUID` is what the interface methods take.
using TUID = char[16];

struct Uid {
    std::uint8_t bytes[16]{};

    friend constexpr bool operator==(const Uid&, const Uid&) = default;

    // The id as the `const char*` the interface methods take.
    [[nodiscard]] const char* data() const { return reinterpret_cast<const char*>(bytes); }
    [[nodiscard]] bool matches(const char* raw) const {
        return raw != nullptr && std::memcmp(raw, bytes, sizeof bytes) == 0;
    }
};

namespace detail {
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

// Builds an id from its registry text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX". Outside Windows the
// bytes are stored in the order the text reads (the COM layout would swap the first three groups).
consteval Uid uid_from_text(std::string_view text) {
    Uid uid{};
    std::size_t out = 0;
    int high = -1;
    for (char c : text) {
        if (c == '-') continue;
        const int value = detail::hex_value(c);
        if (value < 0) throw "uid text holds a character that is not a hexadecimal digit";
        if (high < 0) {
            high = value;
        } else {
            if (out >= 16) throw "uid text is longer than 32 digits";
            uid.bytes[out++] = static_cast<std::uint8_t>(high * 16 + value);
            high = -1;
        }
    }
    if (out != 16 || high >= 0) throw "uid text is shorter than 32 digits";
    return uid;
}

// The root of every interface: id query and reference counting. The vtable order is fixed.
class FUnknown {
public:
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;

    static constexpr Uid iid = uid_from_text("00000000-0000-0000-C000-000000000046");

protected:
    ~FUnknown() = default;
};

// Every interface declares its id as a static `iid`; this reads it the same way for each.
template <class Interface>
inline constexpr const Uid& iid_of = Interface::iid;

}  // namespace tarvel::vst3
