#include "Platform/Windows/WinRuntime.h"

#include "Platform/Windows/WinKernel.h"

namespace
{
WindowsRuntimeEntryPoints gEntries = {};

template <class Function>
void Bind(HMODULE module, const char* name, Function& out)
{
    out = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
}  // namespace

const WindowsRuntimeEntryPoints& GetWindowsRuntimeEntryPoints() { return gEntries; }

void LoadWindowsRuntimeFunctions()
{
    HMODULE runtime = LoadLibraryW(u"api-ms-win-core-winrt-l1-1-0.dll");
    if (runtime == nullptr)
        return;
    Bind(runtime, "RoInitialize", gEntries.RoInitialize);
    Bind(runtime, "RoUninitialize", gEntries.RoUninitialize);
    Bind(runtime, "RoGetActivationFactory", gEntries.RoGetActivationFactory);
    Bind(runtime, "RoActivateInstance", gEntries.RoActivateInstance);
    if (HMODULE com = LoadLibraryW(u"api-ms-win-core-com-l1-1-1.dll"))
        Bind(com, "RoGetAgileReference", gEntries.RoGetAgileReference);
}

void LoadWindowsRuntimeStringFunctions()
{
    HMODULE strings = LoadLibraryW(u"api-ms-win-core-winrt-string-l1-1-0.dll");
    if (strings == nullptr)
        return;
    Bind(strings, "WindowsCompareStringOrdinal", gEntries.WindowsCompareStringOrdinal);
    Bind(strings, "WindowsCreateString", gEntries.WindowsCreateString);
    Bind(strings, "WindowsCreateStringReference", gEntries.WindowsCreateStringReference);
    Bind(strings, "WindowsDeleteString", gEntries.WindowsDeleteString);
    Bind(strings, "WindowsDuplicateString", gEntries.WindowsDuplicateString);
    Bind(strings, "WindowsGetStringRawBuffer", gEntries.WindowsGetStringRawBuffer);
}

void InitializeWindowsRuntime()
{
    LoadWindowsRuntimeFunctions();
    LoadWindowsRuntimeStringFunctions();
    if (gEntries.RoInitialize != nullptr && gEntries.RoUninitialize != nullptr)
        gEntries.RoInitialize(0);
}

void ResetWindowsRuntimeEntryPoints() { gEntries = WindowsRuntimeEntryPoints{}; }

HRESULT WinRTGetActivationFactory(HSTRING classId, const void* iid, void** factory)
{
    return gEntries.RoGetActivationFactory != nullptr ? gEntries.RoGetActivationFactory(classId, iid, factory) : E_UNEXPECTED_WINRT;
}

HRESULT WinRTActivateInstance(HSTRING classId, IInspectable** instance)
{
    return gEntries.RoActivateInstance != nullptr ? gEntries.RoActivateInstance(classId, instance) : E_UNEXPECTED_WINRT;
}

HRESULT WinRTCreateStringReference(const WCHAR* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string)
{
    return gEntries.WindowsCreateStringReference != nullptr ? gEntries.WindowsCreateStringReference(text, length, header, string)
                                                            : E_UNEXPECTED_WINRT;
}

HRESULT WinRTDeleteString(HSTRING string)
{
    return gEntries.WindowsDeleteString != nullptr ? gEntries.WindowsDeleteString(string) : E_UNEXPECTED_WINRT;
}

HRESULT WinRTDuplicateString(HSTRING string, HSTRING* copy)
{
    return gEntries.WindowsDuplicateString != nullptr ? gEntries.WindowsDuplicateString(string, copy) : E_UNEXPECTED_WINRT;
}

const WCHAR* WinRTGetStringRawBuffer(HSTRING string, uint32_t* length)
{
    return gEntries.WindowsGetStringRawBuffer != nullptr ? gEntries.WindowsGetStringRawBuffer(string, length) : nullptr;
}
