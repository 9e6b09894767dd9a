#pragma once
#include <limits>
#include <type_traits>

// Float to integer conversions of values from outside (scripts, files): converting a NaN, or a value
// beyond the target type's range, is undefined. These hold the value to the type's range and take a
// NaN for 0; inside the range they truncate toward zero as a cast does.
template <class Int, class Float>
constexpr Int ClampedFloatToInt(Float value)
{
    static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
    if (!(value == value))
        return 0;
    // Both ends are exact or rounded up as floats (the maximum of a wide type rounds up to the next
    // power of two), so a value below the maximum converts.
    if (value <= static_cast<Float>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (value >= static_cast<Float>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// value held to lo..hi with a NaN taken for lo (std::clamp passes a NaN through).
template <class Float>
constexpr Float ClampNaNToLow(Float value, Float lo, Float hi)
{
    return value > lo ? (value < hi ? value : hi) : lo;
}
