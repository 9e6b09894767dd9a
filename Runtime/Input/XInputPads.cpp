#include "Input/XInputPads.h"

#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinKernel.h"

namespace
{
HMODULE gXInputModule = nullptr;
XInputGetStateFunction gXInputGetState = nullptr;
}  // namespace

bool LoadXInput()
{
    UnloadXInput();
    gXInputModule = LoadLibraryW(u"xinput1_3.dll");
    if (gXInputModule == nullptr)
    {
        printf_console("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        gXInputModule = LoadLibraryW(u"xinput9_1_0.dll");
        if (gXInputModule == nullptr)
        {
            printf_console("XInput9_1_0.dll not found either. XInput-based controllers will not have full functionality.\n");
            return false;
        }
    }
    gXInputGetState = reinterpret_cast<XInputGetStateFunction>(reinterpret_cast<void (*)()>(GetProcAddress(gXInputModule, "XInputGetState")));
    if (gXInputGetState == nullptr)
    {
        printf_console("XInputGetState not found in the XInput DLL.\n");
        FreeLibrary(gXInputModule);
        gXInputModule = nullptr;
        return false;
    }
    return true;
}

void UnloadXInput()
{
    gXInputGetState = nullptr;
    if (gXInputModule != nullptr)
        FreeLibrary(gXInputModule);
    gXInputModule = nullptr;
}

bool IsXInputLoaded() { return gXInputGetState != nullptr; }

DWORD XInputGetStateSafe(DWORD slot, XINPUT_STATE* state)
{
    return gXInputGetState != nullptr ? gXInputGetState(slot, state) : static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED);
}

bool IsXInputDevicePath(const WCHAR* path)
{
    if (path == nullptr)
        return false;
    for (const WCHAR* c = path; c[0] != 0 && c[1] != 0 && c[2] != 0; ++c)
        if (((c[0] == u'I' && c[1] == u'G') || (c[0] == u'i' && c[1] == u'g')) && c[2] == u'_')
            return true;
    return false;
}

bool FindFreeXInputSlot(unsigned usedMask, unsigned& slot)
{
    if (gXInputGetState == nullptr)
        return false;
    for (unsigned candidate = 0; candidate < 4; ++candidate)
    {
        if (usedMask & (1u << candidate))
            continue;
        XINPUT_STATE state{};
        if (gXInputGetState(candidate, &state) == ERROR_SUCCESS)
        {
            slot = candidate;
            return true;
        }
    }
    return false;
}
