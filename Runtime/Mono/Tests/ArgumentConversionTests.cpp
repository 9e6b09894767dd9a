/*
 * Checks which primitive argument types are converted for a parameter and what value comes out.
 * Each row of one table is stored as raw bytes, passed to ConvertPrimitiveForParameter, and
 * compared first by outcome and then, for converted rows, by the member of the result that matches
 * the parameter's type.
 */
#include "Mono/ArgumentConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct ConversionCase
{
    int valueCode;
    double value; // stored in the value's own type before the call
    int parameterCode;
    PrimitiveConversion expected;
    double result; // the converted value, read in the parameter's type
};

TEST(ArgumentConversion, PrimitiveTable)
{
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The 0.1 row expects the
    // nearest float, since 0.1 has no exact binary form.
    const ConversionCase cases[] = {
        {kTypeInt32, 7, kTypeInt32, kConversionSameType, 0},
        {kTypeBoolean, 1, kTypeBoolean, kConversionSameType, 0},
        {kTypeDouble, 2.9, kTypeInt32, kConversionConverted, 2},
        {kTypeDouble, -2.9, kTypeInt32, kConversionConverted, -2},
        {kTypeSingle, 3.75, kTypeInt32, kConversionConverted, 3},
        {kTypeInt32, 5, kTypeSingle, kConversionConverted, 5},
        {kTypeDouble, 0.1, kTypeSingle, kConversionConverted, static_cast<double>(0.1f)},
        {kTypeInt32, -9, kTypeDouble, kConversionConverted, -9},
        {kTypeSingle, 0.5, kTypeDouble, kConversionConverted, 0.5},
        // Everything else is left to the managed binder.
        {kTypeInt64, 4, kTypeInt32, kConversionNone, 0},
        {kTypeInt32, 1, kTypeBoolean, kConversionNone, 0},
        {kTypeBoolean, 1, kTypeInt32, kConversionNone, 0},
        {kTypeInt16, 1, kTypeSingle, kConversionNone, 0},
        {kTypeInt32, 1, kTypeInt64, kConversionNone, 0},
        {kTypeDouble, 1, kTypeUInt32, kConversionNone, 0},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.valueCode << " -> " << c.parameterCode << " value " << c.value);
        unsigned char data[8] = {};
        if (c.valueCode == kTypeSingle)
        {
            float f = static_cast<float>(c.value);
            std::memcpy(data, &f, sizeof(f));
        }
        else if (c.valueCode == kTypeDouble)
            std::memcpy(data, &c.value, sizeof(c.value));
        else
        {
            // Integers go in as eight bytes; little-endian order puts the low part first, so -9
            // also reads as -9 through four bytes.
            int64_t i = static_cast<int64_t>(c.value);
            std::memcpy(data, &i, sizeof(i));
        }
        ConvertedPrimitive converted;
        // A recognisable fill keeps a result that was never written from passing as an expected
        // value.
        std::memset(&converted, 0xAB, sizeof(converted));
        ASSERT_EQ(c.expected, ConvertPrimitiveForParameter(c.valueCode, data, c.parameterCode, converted));
        // The 0 in the other rows is a filler and is not compared.
        if (c.expected != kConversionConverted)
            continue;
        if (c.parameterCode == kTypeInt32)
            EXPECT_EQ(static_cast<int32_t>(c.result), converted.i32);
        else if (c.parameterCode == kTypeSingle)
            EXPECT_EQ(static_cast<float>(c.result), converted.f32);
        else
            EXPECT_EQ(c.result, converted.f64);
    }
}
} // namespace
