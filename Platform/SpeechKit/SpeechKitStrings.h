#pragma once
// The runtime's strings: an HSTRING is a header over UTF-16 text. References (made over the
// caller's buffer, in the caller's HSTRING_HEADER) are never freed; the others are heap copies that
// WindowsDeleteString frees. Duplicating always makes a heap copy.
#include "Platform/Windows/WinRuntime.h"

#include <string>

namespace SpeechKit
{
HSTRING NewKitString(const std::u16string& text);
std::u16string KitStringText(HSTRING string);
std::string KitStringUtf8(HSTRING string);
std::u16string Utf16(const std::string& utf8);

HRESULT KitCreateStringReference(const WCHAR* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string);
HRESULT KitDeleteString(HSTRING string);
HRESULT KitDuplicateString(HSTRING string, HSTRING* copy);
const WCHAR* KitStringRawBuffer(HSTRING string, uint32_t* length);
}  // namespace SpeechKit
