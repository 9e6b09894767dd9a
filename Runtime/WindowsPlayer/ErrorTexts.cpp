/*
 * Builds texts for Windows error codes by letting FormatMessageW allocate each message, copying it
 * into a string and releasing the buffer with LocalFree.
 */
#include "WindowsPlayer/ErrorTexts.h"

#include "Platform/Windows/WinClipboard.h"
#include "Platform/Windows/WinKernel.h"

#include <cstdarg>

QorvaWideStr FormatMessageFromString(const WCHAR* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    WCHAR* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores the new buffer's address through this
    // argument, hence the cast.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                  reinterpret_cast<LPWSTR>(&buffer), 0, &arguments);
    va_end(arguments);
    QorvaWideStr text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    if (buffer != nullptr)
        LocalFree(buffer);
    return text;
}

QorvaStr FormatOperationError(DWORD code)
{
    WCHAR* system = nullptr;
    // No arguments are passed here, so inserts in the system's own text must stay unexpanded.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                   code, 0, reinterpret_cast<LPWSTR>(&system), 0, nullptr);
    // Code 5 prints as 0x5; a code without system text gets an empty ending.
    QorvaWideStr text = FormatMessageFromString(u"Operation has failed with error %1!#x!: %2!s!", static_cast<unsigned>(code),
                                                system != nullptr ? system : u"");
    if (system != nullptr)
        LocalFree(system);
    QorvaStr utf8;
    ConvertWideToMultiByte(text.c_str(), static_cast<int>(text.size()), utf8, 65001);
    return utf8;
}
