#pragma once
// Exact integer arithmetic: checked operations report overflow as an empty optional, saturating ones
// pin to the type's bounds. Tick and bar arithmetic goes through these so that no input wraps silently.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

namespace tarvel::base {

template <std::integral T>
[[nodiscard]] constexpr std::optional<T> checked_add(T a, T b) {
    T result{};
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

template <std::integral T>
[[nodiscard]] constexpr std::optional<T> checked_sub(T a, T b) {
    T result{};
    if (__builtin_sub_overflow(a, b, &result)) return std::nullopt;
    return result;
}

template <std::integral T>
[[nodiscard]] constexpr std::optional<T> checked_mul(T a, T b) {
    T result{};
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

template <std::integral T>
[[nodiscard]] constexpr T saturating_add(T a, T b) {
    T result{};
    if (!__builtin_add_overflow(a, b, &result)) return result;
    if constexpr (std::is_signed_v<T>) {
        return b < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
        return std::numeric_limits<T>::max();
    }
}

template <std::integral T>
[[nodiscard]] constexpr T saturating_sub(T a, T b) {
    T result{};
    if (!__builtin_sub_overflow(a, b, &result)) return result;
    if constexpr (std::is_signed_v<T>) {
        return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    } else {
        return T{0};
    }
}

template <std::integral T>
[[nodiscard]] constexpr T saturating_mul(T a, T b) {
    T result{};
    if (!__builtin_mul_overflow(a, b, &result)) return result;
    if constexpr (std::is_signed_v<T>) {
        return ((a < 0) != (b < 0)) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    } else {
        return std::numeric_limits<T>::max();
    }
}

// Float to integer with saturation at the target's bounds and NaN mapped to zero, as a cast in
// languages with saturating conversions does. `value` is used as it is (no rounding).
template <std::integral T, std::floating_point F>
[[nodiscard]] constexpr T saturating_cast(F value) {
    if (std::isnan(value)) return T{0};
    if (value <= static_cast<F>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<F>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Round to nearest with halves away from zero, then saturate into T.
template <std::integral T, std::floating_point F>
[[nodiscard]] T round_saturating(F value) {
    return saturating_cast<T>(std::round(value));
}

}  // namespace tarvel::base
