#include "BindingRegistration.h"

#include "Objects/Modules/InternalCallRegistration.h"

#include <cstring>

bool InstallCoreBindingGroup(const char* classes, const char* const* names, const void* const* functions)
{
    for (int i = 0; i < GetCoreBindingGroupCount(); ++i)
    {
        if (std::strcmp(GetCoreBindingGroup(i).classes, classes) == 0)
        {
            SetCoreBindingGroup(i, names, functions);
            return true;
        }
    }
    return false;
}

namespace
{
bool InstallAll()
{
    static bool installed = false;
    if (installed)
        return true;
    installed = true;
    InstallGeneratedBindingTables();
    return true;
}

// The player library holds this file whole, so the groups are in the table before start-up.
const bool gInstalled = InstallAll();
}

void InstallCoreBindingTables() { InstallAll(); }
