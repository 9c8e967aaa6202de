/*
 * Ties a sample format known only at run time to a C++ type known at compile time. SampleTypeOf
 * maps each enumerator to its type, and visit_sample_format switches on the runtime value and
 * calls the visitor with that enumerator as a template argument, from which the visitor derives
 * the type through SampleType. sample_bytes answers the size question without a visitor. A new
 * format has to be added to the enum, the list, the type mapping, both switches and the name table
 * together.
 */
#pragma once
// The ten sample formats an output device can take, with the codes the device library reports, and
// the one dispatch from a runtime format to its sample type, so that every per-format routine is
// written once as a template.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarvel::device {

// The explicit values run from 0 to 9 without a gap because sample_format_name indexes its table
// with them; reordering them changes the reported names.
enum class SampleFormat : std::uint8_t {
    s8 = 0,
    s16 = 1,
    s32 = 2,
    s64 = 3,
    u8 = 4,
    u16 = 5,
    u32 = 6,
    u64 = 7,
    f32 = 8,
    f64 = 9,
};

// Kept by hand: an enumerator missing here is silently skipped by loops over the formats.
inline constexpr SampleFormat all_sample_formats[] = {
    SampleFormat::s8,  SampleFormat::s16, SampleFormat::s32, SampleFormat::s64, SampleFormat::u8,
    SampleFormat::u16, SampleFormat::u32, SampleFormat::u64, SampleFormat::f32, SampleFormat::f64,
};

// The primary template has no definition, so asking for the type of a format without a
// specialization fails to compile instead of picking a wrong type.
template <SampleFormat Format>
struct SampleTypeOf;
template <>
struct SampleTypeOf<SampleFormat::s8> {
    using type = std::int8_t;
};
template <>
struct SampleTypeOf<SampleFormat::s16> {
    using type = std::int16_t;
};
template <>
struct SampleTypeOf<SampleFormat::s32> {
    using type = std::int32_t;
};
template <>
struct SampleTypeOf<SampleFormat::s64> {
    using type = std::int64_t;
};
template <>
struct SampleTypeOf<SampleFormat::u8> {
    using type = std::uint8_t;
};
template <>
struct SampleTypeOf<SampleFormat::u16> {
    using type = std::uint16_t;
};
template <>
struct SampleTypeOf<SampleFormat::u32> {
    using type = std::uint32_t;
};
template <>
struct SampleTypeOf<SampleFormat::u64> {
    using type = std::uint64_t;
};
template <>
struct SampleTypeOf<SampleFormat::f32> {
    using type = float;
};
template <>
struct SampleTypeOf<SampleFormat::f64> {
    using type = double;
};

template <SampleFormat Format>
using SampleType = typename SampleTypeOf<Format>::type;

// Must agree with the size of the type SampleTypeOf gives for the same format, since buffer sizes
// are computed from it: 8192 samples of s16 take 8192 * 2 = 16384 bytes.
constexpr std::size_t sample_bytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::s8:
        case SampleFormat::u8:
            return 1;
        case SampleFormat::s16:
        case SampleFormat::u16:
            return 2;
        case SampleFormat::s32:
        case SampleFormat::u32:
        case SampleFormat::f32:
            return 4;
        case SampleFormat::s64:
        case SampleFormat::u64:
        case SampleFormat::f64:
            return 8;
    }
    return 1;
}

std::string_view sample_format_name(SampleFormat format);

// Calls visitor.template operator()<Format>() for the runtime format: the one place a format code
// becomes a type.
template <typename Visitor>
decltype(auto) visit_sample_format(SampleFormat format, Visitor&& visitor) {
    // Every branch is instantiated whatever the runtime format is, so the visitor must compile for
    // all ten formats. Because the return type is deduced, it must also be the same for each of
    // them.
    switch (format) {
        case SampleFormat::s8:
            return visitor.template operator()<SampleFormat::s8>();
        case SampleFormat::s16:
            return visitor.template operator()<SampleFormat::s16>();
        case SampleFormat::s32:
            return visitor.template operator()<SampleFormat::s32>();
        case SampleFormat::s64:
            return visitor.template operator()<SampleFormat::s64>();
        case SampleFormat::u8:
            return visitor.template operator()<SampleFormat::u8>();
        case SampleFormat::u16:
            return visitor.template operator()<SampleFormat::u16>();
        case SampleFormat::u32:
            return visitor.template operator()<SampleFormat::u32>();
        case SampleFormat::u64:
            return visitor.template operator()<SampleFormat::u64>();
        case SampleFormat::f32:
            return visitor.template operator()<SampleFormat::f32>();
        case SampleFormat::f64:
            return visitor.template operator()<SampleFormat::f64>();
    }
    return visitor.template operator()<SampleFormat::f32>();
}

}  // namespace tarvel::device
