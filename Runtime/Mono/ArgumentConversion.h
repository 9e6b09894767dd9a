#pragma once
// Conversion of a boxed primitive value to the primitive type of a method's one parameter, by
// the runtime's type codes: the same type passes as it is; an Int32 parameter takes a Single or
// Double truncated toward zero; a Single parameter takes an Int32 or a rounded Double; a Double
// parameter takes an Int32 or a Single widened. Anything else does not convert.

#include <cstdint>

enum RuntimePrimitiveTypeCode
{
    kTypeBoolean = 2,
    kTypeChar = 3,
    kTypeInt8 = 4,
    kTypeUInt8 = 5,
    kTypeInt16 = 6,
    kTypeUInt16 = 7,
    kTypeInt32 = 8,
    kTypeUInt32 = 9,
    kTypeInt64 = 10,
    kTypeUInt64 = 11,
    kTypeSingle = 12,
    kTypeDouble = 13,
    kTypeString = 14,
    kTypeValueType = 17,
    kTypeClass = 18,
    kTypeObject = 28
};

inline bool IsPrimitiveTypeCode(int code) { return code >= kTypeBoolean && code <= kTypeDouble; }

enum PrimitiveConversion
{
    kConversionNone,      // the value does not fit the parameter
    kConversionSameType,  // pass the value as it is
    kConversionConverted  // pass `converted`, of the parameter's type
};

union ConvertedPrimitive
{
    int32_t i32;
    float f32;
    double f64;
};

// valueData points at the unboxed value of type valueCode.
PrimitiveConversion ConvertPrimitiveForParameter(int valueCode, const void* valueData, int parameterCode,
                                                 ConvertedPrimitive& converted);
