/*
 * Feeds values to a JSONWrite through its transfer calls, prints the result and compares the text
 * byte for byte, either with a literal or with what RapidJSON's own printers make of the same
 * values. Transfers build up one root object in call order, and the first print ends that phase,
 * so a test does its transfers first and prints afterwards. The later tests aim at output blocks,
 * word-wise copying of strings, dropped values and the memory a writer holds before it prints.
 */
#include "ScriptSerialization/JSON/JSONWrite.h"
#include "ScriptSerialization/Tests/ScriptSerializationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Printing closes the writer for further transfers, so a test calls this after its last Transfer.
// Printing again is fine, in the same layout or the other one.
std::string Print(JSONWrite& writer, bool pretty)
{
    std::string text;
    writer.OutputToString(text, pretty);
    return text;
}

// Taking the value by copy gives Transfer a variable of exactly type T. Callers spell T out
// because a literal would pick another type: CompactOf(255) would test int, not uint8_t. The
// result has the form {"v":...}.
template<class T>
std::string CompactOf(T value)
{
    JSONWrite writer(0x4000);
    writer.Transfer(value, "v");
    return Print(writer, false);
}
} // namespace

TEST(JSONWrite, AWriterWithoutTransfersPrintsAnEmptyObjectInBothLayouts)
{
    JSONWrite writer(0x4000);
    EXPECT_EQ(Print(writer, false), "{}");
    EXPECT_EQ(Print(writer, true), "{}");
}

TEST(JSONWrite, CompactAndPrettyLayoutsOfNestedValues)
{
    JSONWrite writer(0x4000);
    int a = 5;
    std::string s;
    Vector2f v(1.0f, 2.5f);
    dynamic_array<int32_t> numbers(kMemTempAlloc);
    numbers.push_back(1);
    numbers.push_back(-2);
    dynamic_array<int32_t> none(kMemTempAlloc);
    writer.Transfer(a, "a");
    writer.Transfer(s, "s");
    writer.Transfer(v, "v");
    // The callback writes nothing, yet the member must appear, as an empty object rather than null
    // or a missing key.
    writer.TransferWith("e", 0, [](JSONWrite&) {});
    writer.Transfer(numbers, "arr");
    writer.Transfer(none, "empty");
    // Whole floats keep a fraction, so 1.0f prints as 1.0 and stays distinct from the integer 5.
    // The empty string, object and array each print their bare delimiters.
    EXPECT_EQ(Print(writer, false), R"({"a":5,"s":"","v":{"x":1.0,"y":2.5},"e":{},"arr":[1,-2],"empty":[]})");
    // Each level indents by four spaces and each array element gets its own line, while empty
    // containers stay closed on the line of their key. No newline follows the last brace.
    EXPECT_EQ(Print(writer, true),
              "{\n"
              "    \"a\": 5,\n"
              "    \"s\": \"\",\n"
              "    \"v\": {\n"
              "        \"x\": 1.0,\n"
              "        \"y\": 2.5\n"
              "    },\n"
              "    \"e\": {},\n"
              "    \"arr\": [\n"
              "        1,\n"
              "        -2\n"
              "    ],\n"
              "    \"empty\": []\n"
              "}");
}

TEST(JSONWrite, IntegersPrintAllTheirDigits)
{
    // The minimum has no positive counterpart in int32_t, so a printer that simply negates the
    // value and prints the digits would overflow here.
    EXPECT_EQ(CompactOf<int32_t>(std::numeric_limits<int32_t>::min()), R"({"v":-2147483648})");
    EXPECT_EQ(CompactOf<uint32_t>(4294967295u), R"({"v":4294967295})");
    // This has the same bits as the int32_t minimum above; passing it through a signed type would
    // print -2147483648.
    EXPECT_EQ(CompactOf<uint32_t>(0x80000000u), R"({"v":2147483648})");
    EXPECT_EQ(CompactOf<int64_t>(std::numeric_limits<int64_t>::min()), R"({"v":-9223372036854775808})");
    // The value is beyond int64_t and beyond the 53 bits of a double's precision, so a detour
    // through either would change the digits.
    EXPECT_EQ(CompactOf<uint64_t>(std::numeric_limits<uint64_t>::max()), R"({"v":18446744073709551615})");
    // The eight-bit types are character types in C++, and must come out as numbers rather than as
    // characters.
    EXPECT_EQ(CompactOf<int8_t>(-128), R"({"v":-128})");
    EXPECT_EQ(CompactOf<uint8_t>(255), R"({"v":255})");
    EXPECT_EQ(CompactOf<uint16_t>(65), R"({"v":65})");
    EXPECT_EQ(CompactOf<bool>(true), R"({"v":true})");
    EXPECT_EQ(CompactOf<bool>(false), R"({"v":false})");
}

TEST(JSONWrite, DoublesPrintInTheShortestRoundTripForm)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // The rows sit on both sides of each change of notation: 1e20 is written out and 1e21 takes an
    // exponent, 0.000001 is written out and 1e-7 takes an exponent. Negative zero loses its sign.
    // The extremes are the smallest subnormal (5e-324), the smallest normal
    // (2.2250738585072014e-308) and the largest finite double.
    const Case cases[] = {
        {3.0, "3.0"},
        {0.0, "0.0"},
        {-0.0, "0.0"},
        {100.0, "100.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e21"},
        {1234.5, "1234.5"},
        {-2.5, "-2.5"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-1.5e-7, "-1.5e-7"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {123456789012.0, "123456789012.0"},
        {1e100, "1e100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompactOf<double>(c.value), std::string("{\"v\":") + c.text + "}") << c.text;
}

namespace
{
// RapidJSON's own compact text of one double member "v".
std::string RapidJSONDoubleText(double value)
{
    rapidjson::StringBuffer reference;
    rapidjson::Writer<rapidjson::StringBuffer> printer(reference);
    printer.StartObject();
    printer.Key("v");
    printer.Double(value);
    printer.EndObject();
    return std::string(reference.GetString(), reference.GetSize());
}
} // namespace

// Whole numbers below 2^32 in magnitude are printed without RapidJSON's digit search: the texts
// stay RapidJSON's, at the edges of that range and past them too.
TEST(JSONWrite, WholeNumbersPrintAsRapidJSONPrintsThem)
{
    std::vector<double> values;
    // Both signs of the small integers, running past 65536 so that values on either side of the
    // 16-bit limit are included.
    for (int i = -70000; i <= 70000; ++i)
        values.push_back(i);
    for (int shift = 0; shift <= 40; ++shift)
    {
        // ldexp gives the power exactly, and up to 2^40 its neighbours one and one half away are
        // exact doubles too. Shift 32 yields 4294967295, 4294967295.5, 4294967296 and 4294967297,
        // which straddle the range limit with whole and fractional values. Shift 0 yields 1 - 1 =
        // 0, whose negation is the negative zero that the comparison loop leaves out.
        const double power = std::ldexp(1.0, shift);
        for (double value : {power, power - 1.0, power + 1.0, power - 0.5, power + 0.5})
        {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    for (double value : {4294967295.0, 4294967296.0, 4294967297.0, 4294967295.5, 1e15, 123456789012.0, 2147483647.0,
                         -2147483648.0, 1e9 + 1.0, 999999999.0, 3.0e9, 1e-300, 0.75})
    {
        values.push_back(value);
        values.push_back(-value);
    }
    // These are widened to double on insertion. 16777217 is 2^24 + 1, which a float can't hold, so
    // it arrives as 16777216.
    for (float value : {16777216.0f, 16777217.0f, 3.0e9f, 0.25f, 1234567.0f, 4294967296.0f})
        values.push_back(value);
    for (double value : values)
    {
        // Since -0.0 == 0.0 is true, the sign bit is needed to tell them apart. RapidJSON prints
        // -0.0 with its sign, so this one value can't be compared with it.
        if (!(value == 0.0 && std::signbit(value)))  // negative zero prints as 0.0 (tested above)
        {
            // An ASSERT ends the test at the first mismatch instead of reporting one failure for
            // each of well over a hundred thousand values.
            ASSERT_EQ(CompactOf<double>(value), RapidJSONDoubleText(value)) << value;
        }
    }
}

TEST(JSONWrite, FloatsPrintTheDigitsOfTheirExactWidening)
{
    // The float is widened to double and then printed in the double's shortest form. 0.1f is not
    // exactly 0.1, so the extra digits show, whereas 0.25f and 3.0f are exact in binary and stay
    // short.
    EXPECT_EQ(CompactOf<float>(0.1f), R"({"v":0.10000000149011612})");
    EXPECT_EQ(CompactOf<float>(0.25f), R"({"v":0.25})");
    EXPECT_EQ(CompactOf<float>(3.0f), R"({"v":3.0})");
    EXPECT_EQ(CompactOf<float>(-0.0f), R"({"v":0.0})");
}

TEST(JSONWrite, NaNAndInfinitiesPrintAsStringsAndTheTextStaysWhole)
{
    JSONWrite writer(0x4000);
    double nan = std::numeric_limits<double>::quiet_NaN();
    float inf = std::numeric_limits<float>::infinity();
    double negInf = -std::numeric_limits<double>::infinity();
    dynamic_array<float> values(kMemTempAlloc);
    values.push_back(std::nanf(""));
    values.push_back(1.0f);
    int after = 7;
    writer.Transfer(nan, "nan");
    writer.Transfer(inf, "inf");
    writer.Transfer(negInf, "negInf");
    writer.Transfer(values, "values");
    writer.Transfer(after, "after");
    // JSON has no number token for these values, so they become quoted strings, inside arrays as
    // well. The ordinary members after them show that commas and nesting carry on correctly.
    EXPECT_EQ(Print(writer, false), R"({"nan":"NaN","inf":"Infinity","negInf":"-Infinity","values":["NaN",1.0],"after":7})");
    EXPECT_EQ(Print(writer, true),
              "{\n    \"nan\": \"NaN\",\n    \"inf\": \"Infinity\",\n    \"negInf\": \"-Infinity\",\n"
              "    \"values\": [\n        \"NaN\",\n        1.0\n    ],\n    \"after\": 7\n}");
}

TEST(JSONWrite, StringsEscapeQuotesBackslashesAndControlBytesOnly)
{
    std::string text = "a\tb\"c\\d/\x7f\xc3\xa9\x01\x1f\b\f\n\r";
    EXPECT_EQ(CompactOf<std::string>(text), "{\"v\":\"a\\tb\\\"c\\\\d/\x7f\xc3\xa9\\u0001\\u001F\\b\\f\\n\\r\"}");
    // The text ends at its first NUL byte.
    EXPECT_EQ(CompactOf<std::string>(std::string("ab\0cd", 5)), R"({"v":"ab"})");
    // Keys are escaped the same way.
    JSONWrite writer(0);
    int one = 1;
    writer.Transfer(one, "k\"\n");
    EXPECT_EQ(Print(writer, false), "{\"k\\\"\\n\":1}");
}

TEST(JSONWrite, SixtyFourBitIntegersUnderTheHexFlagPrintTheirBytesInMemoryOrder)
{
    JSONWrite writer(0x4000);
    int64_t one = 1;
    uint64_t big = 0x0123456789abcdefull;
    int64_t plain = -1;
    // On a little-endian machine the int64_t 1 is stored as byte 01 followed by seven zero bytes,
    // hence "0100000000000000": sixteen digits, in quotes, lowest byte first.
    writer.Transfer(one, "one", kJSONMetaHexInteger);
    // A pushed flag applies to transfers that pass no flag themselves, until it is popped. "plain"
    // comes after the pop and so prints as the number -1.
    writer.PushMetaFlag(kJSONMetaHexInteger);
    writer.Transfer(big, "big");
    writer.PopMetaFlag();
    writer.Transfer(plain, "plain");
    EXPECT_EQ(Print(writer, false), R"({"one":"0100000000000000","big":"efcdab8967452301","plain":-1})");
}

TEST(JSONWrite, SkippedValuesLeaveNoTraceAndDuplicatesAreKept)
{
    JSONWrite writer(0x4000);
    int a = 1, b = 2;
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.push_back(3);
    writer.Transfer(a, "a");
    // A skipped scalar and a skipped array must leave neither key, null nor stray comma behind.
    writer.Transfer(b, "hidden", kJSONMetaSkipValue);
    writer.Transfer(values, "values", kJSONMetaSkipValue);
    // The repeated key is appended, not merged: the first "a" keeps 1 and the second follows with
    // 2.
    writer.Transfer(b, "a");
    EXPECT_EQ(Print(writer, false), R"({"a":1,"a":2})");
}

TEST(JSONWrite, EngineValueTypesHaveTheirObjectForms)
{
    JSONWrite writer(0x4000);
    Rectf rect(1.0f, 2.0f, 3.0f, 4.0f);
    BitField mask;
    // With every bit set the mask must print as unsigned, 4294967295 and not -1.
    mask.m_Bits = 0xFFFFFFFFu;
    ColorRGBA32 color32(255, 0, 128, 1);
    ColorRGBAf color(0.5f, 0.25f, 0.0f, 1.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    AABB bounds(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f));
    RectOffset offset;
    // Two of the four sides are set; the zeros expected for m_Right and m_Top come from the
    // default-constructed RectOffset.
    offset.m_Left = 1;
    offset.m_Bottom = -4;
    JSONObjectReference reference;
    reference.instanceID = -12;
    writer.Transfer(rect, "rect");
    writer.Transfer(mask, "mask");
    writer.Transfer(color32, "c32");
    writer.Transfer(color, "c");
    writer.Transfer(rotation, "q");
    writer.Transfer(bounds, "b");
    writer.Transfer(offset, "o");
    writer.Transfer(reference, "ref");
    // The rect and the mask open with a serializedVersion, itself a string, while the other types
    // go straight to their members. The object reference prints its instanceID as m_FileID, beside
    // an m_PathID of 0.
    EXPECT_EQ(Print(writer, false),
              R"({"rect":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
              R"("mask":{"serializedVersion":"2","m_Bits":4294967295},)"
              R"("c32":{"r":255,"g":0,"b":128,"a":1},)"
              R"("c":{"r":0.5,"g":0.25,"b":0.0,"a":1.0},)"
              R"("q":{"x":0.0,"y":0.0,"z":0.0,"w":1.0},)"
              R"("b":{"m_Center":{"x":1.0,"y":2.0,"z":3.0},"m_Extent":{"x":0.5,"y":0.5,"z":0.5}},)"
              R"("o":{"m_Left":1,"m_Right":0,"m_Top":0,"m_Bottom":-4},)"
              R"("ref":{"m_FileID":-12,"m_PathID":0}})");
}

TEST(JSONWrite, MatrixMembersRunInRowOrderOverColumnMajorStorage)
{
    JSONWrite writer(0x4000);
    Matrix4x4f matrix;
    // Each slot holds its own index, so the text shows which slot a member was read from. Row r,
    // column c is at r + 4 * c: e01 reads slot 4 and prints 4.0, e10 reads slot 1 and prints 1.0.
    for (int k = 0; k < 16; ++k)
        matrix.m_Data[k] = static_cast<float>(k);
    writer.Transfer(matrix, "m");
    EXPECT_EQ(Print(writer, false),
              R"({"m":{"e00":0.0,"e01":4.0,"e02":8.0,"e03":12.0,"e10":1.0,"e11":5.0,"e12":9.0,"e13":13.0,)"
              R"("e20":2.0,"e21":6.0,"e22":10.0,"e23":14.0,"e30":3.0,"e31":7.0,"e32":11.0,"e33":15.0}})");
}

TEST(JSONWrite, CurvesAndGradientsWriteEveryMember)
{
    JSONWrite writer(0x4000);
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f, 0.5f, -0.5f));
    // No slopes are given for this key, so the expected text shows 0.0 for both.
    curve.AddKey(AnimationCurve::Keyframe(2.0f, 3.0f));
    Gradient gradient;
    writer.Transfer(curve, "curve");
    writer.Transfer(gradient, "gradient");
    std::string text = Print(writer, false);
    std::string expectedCurve = R"({"curve":{"serializedVersion":"2","m_Curve":[)"
                                R"({"time":0.0,"value":1.0,"inSlope":0.5,"outSlope":-0.5},)"
                                R"({"time":2.0,"value":3.0,"inSlope":0.0,"outSlope":0.0}],)"
                                R"("m_PreInfinity":2,"m_PostInfinity":2,"m_RotationOrder":4},)";
    // The long text is checked in pieces. The curve must be an exact prefix, and the gradient must
    // start at the very character where the curve's text ends, so nothing can slip in between.
    EXPECT_EQ(text.substr(0, expectedCurve.size()), expectedCurve);
    std::string expectedGradient = R"("gradient":{"key0":{"r":255,"g":255,"b":255,"a":255},"key1":{"r":255,"g":255,"b":255,"a":255},)";
    EXPECT_EQ(text.substr(expectedCurve.size(), expectedGradient.size()), expectedGradient);
    // The time of the second default colour key is 65535, the top of the unsigned 16-bit range.
    EXPECT_NE(text.find(R"("ctime0":0,"ctime1":65535,)"), std::string::npos) << text;
    // Including the two closing braces in the search proves that no member follows the key counts.
    EXPECT_NE(text.find(R"("atime7":0,"m_NumColorKeys":2,"m_NumAlphaKeys":2}})"), std::string::npos) << text;
}

// A text much longer than the printer's 64 KiB output blocks, with numbers and escaped strings
// falling across the block ends: both layouts equal RapidJSON's own printers given the same values
// (not the writer's document, which is parsed back from the writer's own text), and the document
// holds those values.
TEST(JSONWrite, TextsLongerThanOneOutputBlockEqualRapidJSONsOwnPrinters)
{
    JSONWrite writer(0x4000);
    dynamic_array<int32_t> numbers(kMemTempAlloc);
    // The products mix signs and digit counts, so numbers meet the block ends at varying offsets.
    // The largest, 29999 * 7919 - 100000 = 237462081, fits in int32_t.
    for (int i = 0; i < 30000; ++i)
        numbers.push_back(i * 7919 - 100000);
    writer.Transfer(numbers, "numbers");
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
    {
        // Each string holds quotes, a backslash, a tab and a two-byte UTF-8 letter. The padding of
        // 0 to 36 letters keeps shifting where the escapes fall relative to a block end.
        std::string text = "item \"" + std::to_string(i) + "\" \\ tab\t caf\xc3\xa9 " + std::string(size_t(i % 37), 'x');
        texts.push_back(text);
        writer.Transfer(text, ("name" + std::to_string(i)).c_str());
    }
    const std::string compact = Print(writer, false);
    const std::string pretty = Print(writer, true);
    // Guards the premise of the test: with a shorter text few block ends would be crossed, and the
    // comparisons below would pass without showing much.
    ASSERT_GT(compact.size(), size_t(3 * 64 * 1024));

    // The same values, handed to any RapidJSON handler.
    auto produce = [&](auto& handler) {
        handler.StartObject();
        handler.Key("numbers", 7, true);
        handler.StartArray();
        for (int32_t number : numbers)
            handler.Int(number);
        // The printers can do without the count, but a Document uses it to take that many finished
        // elements off its stack. The same holds for the member count in EndObject: one for
        // "numbers" plus one per text.
        handler.EndArray(static_cast<rapidjson::SizeType>(numbers.size()));
        for (size_t i = 0; i < texts.size(); ++i)
        {
            const std::string key = "name" + std::to_string(i);
            // The final true asks for a copy. The Document needs it for the key, since this local
            // string is gone after each round of the loop.
            handler.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()), true);
            handler.String(texts[i].c_str(), static_cast<rapidjson::SizeType>(texts[i].size()), true);
        }
        handler.EndObject(static_cast<rapidjson::SizeType>(1 + texts.size()));
    };

    rapidjson::StringBuffer compactReference;
    rapidjson::Writer<rapidjson::StringBuffer> compactPrinter(compactReference);
    produce(compactPrinter);
    EXPECT_EQ(compact, std::string(compactReference.GetString(), compactReference.GetSize()));

    rapidjson::StringBuffer prettyReference;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> prettyPrinter(prettyReference);
    prettyPrinter.SetIndent(' ', 4);
    produce(prettyPrinter);
    EXPECT_EQ(pretty, std::string(prettyReference.GetString(), prettyReference.GetSize()));

    rapidjson::Document document;
    // Populate takes over the generated value only if the generator returns true.
    auto generate = [&](rapidjson::Document& handler) {
        produce(handler);
        return true;
    };
    document.Populate(generate);
    // RapidJSON compares objects by looking members up by name, so this checks the values; the
    // order of members is covered by the text comparisons above.
    EXPECT_TRUE(writer.GetDocument() == document);

    // And the QorvaStr form is the same text.
    QorvaStr engineText;
    writer.OutputToString(engineText, false);
    EXPECT_EQ(compact, std::string(engineText.c_str(), engineText.size()));
}

// The document is complete from the first output on: a later transfer is refused with an error and
// both layouts still print what was there.
TEST(JSONWrite, TransfersAfterTheFirstOutputAreRefusedAndTheTextStays)
{
    JSONWrite writer(0x4000);
    int a = 1;
    writer.Transfer(a, "a");
    EXPECT_EQ(Print(writer, false), R"({"a":1})");
    int b = 2;
    Vector2f v(1.0f, 2.0f);
    {
        // The capture spans just the refused transfers. Two errors are expected, not three: the
        // vector is refused as a whole, before its x and y are visited.
        ScriptLogCapture log;
        writer.Transfer(b, "b");
        writer.Transfer(v, "v");
        EXPECT_EQ(log.Count("The JSON document was already printed; the value is dropped."), 2);
    }
    EXPECT_EQ(Print(writer, false), R"({"a":1})");
    EXPECT_EQ(Print(writer, true), "{\n    \"a\": 1\n}");
}

// A value transferred into a node that already holds a scalar has nowhere to go: it is dropped
// with an error, once, whatever it holds, and its siblings are written.
TEST(JSONWrite, ValuesInsideAScalarNodeAreDroppedWithOneError)
{
    JSONWrite writer(0x4000);
    int before = 3;
    int after = 4;
    writer.Transfer(before, "before");
    ScriptLogCapture log;
    writer.TransferWith("s", 0, [](JSONWrite& w) {
        std::string text = "kept";
        // This makes the node "s" a string. From here on it can't take members, so both the vector
        // and the version that follow have no place to go.
        w.SetCurrentString(text.c_str(), text.size());
        Vector3f inner(1.0f, 2.0f, 3.0f);
        w.Transfer(inner, "inner");
        w.SetVersion(2);
    });
    writer.Transfer(after, "after");
    // The vector has three components and SetVersion comes on top, but the message must appear a
    // single time for the whole node.
    EXPECT_EQ(log.Count("Unexpected node type."), 1);
    EXPECT_EQ(Print(writer, false), R"({"before":3,"s":"kept","after":4})");
}

// Every byte but NUL, in a value and in a key, and a string too long for one output block (its
// reserved run gets a block of its own): the text is RapidJSON's own printer's to the byte.
TEST(JSONWrite, StringsAndKeysOfEveryByteAndOfAnyLengthPrintAsRapidJSONPrintsThem)
{
    std::string everyByte;
    // Starts at 1 because a NUL would end the text. The counter is an int since an unsigned char
    // could never reach 256 and the loop would not end.
    for (int c = 1; c < 256; ++c)
        everyByte += static_cast<char>(c);
    // The 40000 bytes would fit one 64 KiB block as they are, but not at the worst case of six
    // output bytes each, which comes to 240000.
    std::string longText;
    for (int i = 0; i < 40000; ++i)
        longText += (i % 97 == 0) ? '\n' : static_cast<char>('a' + i % 26);
    const std::string shortText = "after";

    JSONWrite writer(0x4000);
    std::string value = everyByte;
    writer.Transfer(value, "plain");
    int one = 1;
    writer.Transfer(one, everyByte.c_str());
    std::string big = longText;
    writer.Transfer(big, "long");
    // A short string after the long one shows that output picks up at the right place once the
    // large run is done.
    std::string tail = shortText;
    writer.Transfer(tail, "tail");

    rapidjson::StringBuffer reference;
    rapidjson::Writer<rapidjson::StringBuffer> printer(reference);
    printer.StartObject();
    printer.Key("plain");
    printer.String(everyByte.c_str(), static_cast<rapidjson::SizeType>(everyByte.size()));
    printer.Key(everyByte.c_str(), static_cast<rapidjson::SizeType>(everyByte.size()));
    printer.Int(1);
    printer.Key("long");
    printer.String(longText.c_str(), static_cast<rapidjson::SizeType>(longText.size()));
    printer.Key("tail");
    printer.String(shortText.c_str(), static_cast<rapidjson::SizeType>(shortText.size()));
    printer.EndObject();
    EXPECT_EQ(Print(writer, false), std::string(reference.GetString(), reference.GetSize()));
}

// Plain runs are copied eight bytes at a time: a byte to escape at any place of a string of any
// short length (and the runs around it) prints as RapidJSON prints it.
TEST(JSONWrite, AByteToEscapeAtAnyPlacePrintsAsRapidJSONPrintsIt)
{
    // The first five need escaping. The others must pass unchanged and are close calls for a
    // word-wise test: the space is the first byte above the control range, and 0x80 has its top
    // bit set. Lengths up to 40 cover five full words and every shorter tail.
    for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', '\x80', ' '})
        for (size_t length = 1; length <= 40; ++length)
            for (size_t at = 0; at < length; ++at)
            {
                std::string text;
                for (size_t i = 0; i < length; ++i)
                    text += static_cast<char>('a' + i % 26);
                text[at] = special;
                rapidjson::StringBuffer reference;
                rapidjson::Writer<rapidjson::StringBuffer> printer(reference);
                printer.StartObject();
                printer.Key("v");
                printer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
                printer.EndObject();
                // The message casts through unsigned char so that 0x80 is reported as 128 even
                // where char is signed.
                ASSERT_EQ(CompactOf<std::string>(text), std::string(reference.GetString(), reference.GetSize()))
                    << "byte " << int(static_cast<unsigned char>(special)) << " at " << at << " of " << length;
            }
}

// Escaping takes at most six bytes a byte, but a long string claims room for a piece of itself at a
// time: the output it leaves in the writer is about what the same text in short strings leaves (as
// the memory manager counts it, whatever its allocator adds), not six times it.
TEST(JSONWrite, ALongStringHoldsNoMoreOutputThanShortStringsOfTheSameText)
{
    const size_t length = 16 * 1024 * 1024;
    const size_t shortLength = 1024;
    std::string text(length, 'a');
    // One byte to escape in the middle makes the writer stop a plain run, emit an escape and go
    // on.
    text[length / 2] = '\n';
    const std::string shortText(shortLength, 'a');
    // The least of two tries: other threads may allocate meanwhile, never less.
    auto held = [](const std::function<void(JSONWrite&)>& transfer, std::string& printed) {
        size_t least = SIZE_MAX;
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // Read before the writer exists, so that the writer's own allocations count as held.
            const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
            JSONWrite writer(0x4000);
            transfer(writer);
            // Measured after the transfers but before Print, so the printed copy of the text is
            // not part of the figure.
            least = std::min(least, GetMemoryManager().GetTotalAllocatedMemory() - before);
            printed = Print(writer, false);
        }
        return least;
    };
    std::string longPrinted;
    const size_t longHeld = held([&](JSONWrite& writer) { writer.Transfer(text, "s"); }, longPrinted);
    std::string shortPrinted;
    const size_t shortHeld = held(
        [&](JSONWrite& writer) {
            // This gives 16384 pieces of 1024 bytes under one key. Duplicate keys are kept, so all
            // of them stay in the output.
            for (size_t at = 0; at < length; at += shortLength)
            {
                std::string piece = shortText;
                writer.Transfer(piece, "s");
            }
        },
        shortPrinted);
    EXPECT_GT(shortPrinted.size(), length);
    // The factor of two leaves room for partly filled blocks and for the keys of the short
    // strings, yet is far below the six times that a worst-case reservation would take.
    EXPECT_LT(longHeld, 2 * shortHeld) << "one string of " << length << " bytes";

    // The nine extra bytes are six for the opening {"s":" plus two for the closing quote and
    // brace, and one because the newline grows to two characters.
    ASSERT_EQ(length + 9, longPrinted.size());
    EXPECT_EQ("{\"s\":\"aaa", longPrinted.substr(0, 9));
    // The six opening bytes shift the string's content, so its middle byte is found at 6 + length
    // / 2.
    EXPECT_EQ("\\n", longPrinted.substr(6 + length / 2, 2));
    EXPECT_EQ("aaa\"}", longPrinted.substr(longPrinted.size() - 5));
}
