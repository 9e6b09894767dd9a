/*
 * Decides how one primitive argument reaches a method parameter: type codes are compared first,
 * then the Int32, Single and Double pairs write their result into the union member matching the
 * parameter.
 */
#include "Mono/ArgumentConversion.h"

#include <cstring>

// Copies the bytes out rather than dereferencing a cast pointer, so the read does not depend on
// the data's alignment.
template<class T> static T ReadValue(const void* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

PrimitiveConversion ConvertPrimitiveForParameter(int valueCode, const void* valueData, int parameterCode,
                                                 ConvertedPrimitive& converted)
{
    // `converted` stays unwritten here, so the caller passes the original data. Codes absent from
    // the switch, such as Boolean to Boolean, also succeed this way.
    if (valueCode == parameterCode)
        return kConversionSameType;
    switch (parameterCode)
    {
    case kTypeInt32:
        if (valueCode == kTypeSingle)
        {
            converted.i32 = static_cast<int32_t>(ReadValue<float>(valueData));
            return kConversionConverted;
        }
        if (valueCode == kTypeDouble)
        {
            converted.i32 = static_cast<int32_t>(ReadValue<double>(valueData));
            return kConversionConverted;
        }
        break;
    case kTypeSingle:
        if (valueCode == kTypeInt32)
        {
            // A float has 24 significant bits, so large integers round: 16777217 becomes 16777216.
            converted.f32 = static_cast<float>(ReadValue<int32_t>(valueData));
            return kConversionConverted;
        }
        if (valueCode == kTypeDouble)
        {
            converted.f32 = static_cast<float>(ReadValue<double>(valueData));
            return kConversionConverted;
        }
        break;
    case kTypeDouble:
        if (valueCode == kTypeInt32)
        {
            converted.f64 = ReadValue<int32_t>(valueData);
            return kConversionConverted;
        }
        if (valueCode == kTypeSingle)
        {
            converted.f64 = ReadValue<float>(valueData);
            return kConversionConverted;
        }
        break;
    default:
        break;
    }
    return kConversionNone;
}
