#pragma once
// The Windows Runtime entry points, bound at run time from the API-set libraries; each stays null
// when its library or export is missing (always on Linux, where no such library exists; tests
// register stand-ins with RegisterBuiltinModule). The call wrappers answer E_UNEXPECTED (null for
// WindowsGetStringRawBuffer) for a missing entry.

#include "Platform/Windows/SystemInformation.h"
#include "Platform/Windows/WinTypes.h"

#include <cstdint>

typedef struct HSTRING__* HSTRING;
struct HSTRING_HEADER
{
    void* reserved[5];
};
struct IInspectable;
// The IInspectable calls the engine makes (QueryInterface, AddRef, Release), in their slots.
struct IInspectableVtbl
{
    HRESULT (*QueryInterface)(IInspectable* self, const GUID* iid, void** object);
    uint32_t (*AddRef)(IInspectable* self);
    uint32_t (*Release)(IInspectable* self);
    HRESULT (*GetIids)(IInspectable* self, uint32_t* count, GUID** iids);
    HRESULT (*GetRuntimeClassName)(IInspectable* self, HSTRING* name);
    HRESULT (*GetTrustLevel)(IInspectable* self, int* level);
};
struct IInspectable
{
    const IInspectableVtbl* lpVtbl;
};

enum : HRESULT
{
    E_UNEXPECTED_WINRT = static_cast<HRESULT>(0x8000FFFF),
    REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154),
};

typedef HRESULT (*RoInitializeFunction)(int type);
typedef void (*RoUninitializeFunction)();
typedef HRESULT (*RoGetActivationFactoryFunction)(HSTRING classId, const void* iid, void** factory);
typedef HRESULT (*RoActivateInstanceFunction)(HSTRING classId, IInspectable** instance);
typedef HRESULT (*RoGetAgileReferenceFunction)(int options, const void* iid, void* unknown, void** reference);
typedef int32_t (*WindowsCompareStringOrdinalFunction)(HSTRING a, HSTRING b, int32_t* result);
typedef HRESULT (*WindowsCreateStringFunction)(const WCHAR* text, uint32_t length, HSTRING* string);
typedef HRESULT (*WindowsCreateStringReferenceFunction)(const WCHAR* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string);
typedef HRESULT (*WindowsDeleteStringFunction)(HSTRING string);
typedef HRESULT (*WindowsDuplicateStringFunction)(HSTRING string, HSTRING* copy);
typedef const WCHAR* (*WindowsGetStringRawBufferFunction)(HSTRING string, uint32_t* length);

struct WindowsRuntimeEntryPoints
{
    RoInitializeFunction RoInitialize;
    RoUninitializeFunction RoUninitialize;
    RoGetActivationFactoryFunction RoGetActivationFactory;
    RoActivateInstanceFunction RoActivateInstance;
    RoGetAgileReferenceFunction RoGetAgileReference;
    WindowsCompareStringOrdinalFunction WindowsCompareStringOrdinal;
    WindowsCreateStringFunction WindowsCreateString;
    WindowsCreateStringReferenceFunction WindowsCreateStringReference;
    WindowsDeleteStringFunction WindowsDeleteString;
    WindowsDuplicateStringFunction WindowsDuplicateString;
    WindowsGetStringRawBufferFunction WindowsGetStringRawBuffer;
};

// The eleven entries (all null before loading).
const WindowsRuntimeEntryPoints& GetWindowsRuntimeEntryPoints();
// "api-ms-win-core-winrt-l1-1-0.dll" (four entries) and, only when it loads,
// "api-ms-win-core-com-l1-1-1.dll" (RoGetAgileReference).
void LoadWindowsRuntimeFunctions();
// "api-ms-win-core-winrt-string-l1-1-0.dll" (six entries).
void LoadWindowsRuntimeStringFunctions();
// Both loads, then RoInitialize(0) on the calling thread when RoInitialize and RoUninitialize were
// found (its result ignored). The player's start-up stage 1 runs it.
void InitializeWindowsRuntime();
// Nulls every entry (tests load again with other stand-ins).
void ResetWindowsRuntimeEntryPoints();

// The wrappers the speech code calls.
HRESULT WinRTGetActivationFactory(HSTRING classId, const void* iid, void** factory);
HRESULT WinRTActivateInstance(HSTRING classId, IInspectable** instance);
HRESULT WinRTCreateStringReference(const WCHAR* text, uint32_t length, HSTRING_HEADER* header, HSTRING* string);
HRESULT WinRTDeleteString(HSTRING string);
HRESULT WinRTDuplicateString(HSTRING string, HSTRING* copy);
const WCHAR* WinRTGetStringRawBuffer(HSTRING string, uint32_t* length);
