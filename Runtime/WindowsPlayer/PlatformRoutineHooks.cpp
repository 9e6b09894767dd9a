// Gives the object model's platform routines the platform's symbol lookup.
#include "Objects/Misc/PlatformRoutines.h"
#include "Platform/Windows/WinKernel.h"

namespace
{
void* LookUpProcAddress(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

struct InstallProcAddressLookup
{
    InstallProcAddressLookup() { SetProcAddressFunction(LookUpProcAddress); }
} gInstallProcAddressLookup;
}  // namespace
