#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Foundation/Strings/QorvaString.h"

// Numbers to text. Each formats into a 256-byte buffer (at most 255 characters).
QorvaStr IntToString(int value);                 // "%i"
QorvaStr UnsignedIntToString(unsigned int value); // "%u"
QorvaStr Int64ToString(int64_t value);           // "%lli"
QorvaStr UInt64ToString(uint64_t value);         // "%llu"
QorvaStr DoubleToString(double value);           // "%f"
// "NaN", "-Infinity" and "Infinity" whatever the format; otherwise the value printed with format.
QorvaStr FloatToString(float value, const char* format = "%f");

// A byte count for reports: "511 B", "1.5 KB", "256.0 MB", "1.50 GB"; "Unknown" when negative.
QorvaStr FormatBytes(int64_t bytes);

// 2n lower-case hex digits, high nibble first.
QorvaStr BytesToHexString(const void* bytes, size_t count);
// The same 2n characters written into output, without a terminator.
void BytesToHexString(const void* bytes, size_t count, char* output);
// 2n hex digits (either case) into n bytes, high nibble first. A character that is not a hex digit
// counts as 0 rather than turning into an arbitrary value.
void HexStringToBytes(const char* characters, size_t count, void* bytes);

// Text to numbers.
int StringToInt(std::string_view text);        // decimal, as strtol with base 10
uint64_t StringToUInt64(std::string_view text); // decimal, as strtoull with base 10
// Optional sign, digits, optional '.' and digits; no exponent. consumed (when given) receives the
// characters scanned, sign and '.' included.
float SimpleStringToFloat(const char* text, int* consumed = nullptr);
// At least one digit; a sign only as the very first character; at most one '.' or ','.
bool IsStringNumber(std::string_view text);
