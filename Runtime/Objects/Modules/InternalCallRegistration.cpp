#include "Objects/Modules/InternalCallRegistration.h"

#include "Objects/Modules/ModuleManager.h"

namespace
{
AddInternalCallFunction gAddInternalCall = NULL;

// The core registration list, made from the binding declarations' list (its entries' classes and
// numbers of names; every binding file's table is refused unless it names one of these).
CoreBindingGroup gCoreGroups[] = {
#include "CoreBindingList.gen.inc"
};
const int kCoreGroupCount = static_cast<int>(sizeof(gCoreGroups) / sizeof(gCoreGroups[0]));
}  // namespace

void SetAddInternalCallFunction(AddInternalCallFunction add) { gAddInternalCall = add; }
AddInternalCallFunction GetAddInternalCallFunction() { return gAddInternalCall; }

size_t RegisterBindingGroup(const char* const* names, const void* const* functions)
{
    if (names == NULL || functions == NULL)
        return 0;
    size_t count = 0;
    for (; names[count] != NULL; ++count)
    {
        if (gAddInternalCall)
            gAddInternalCall(names[count], functions[count]);
    }
    return count;
}

int GetCoreBindingGroupCount() { return kCoreGroupCount; }

const CoreBindingGroup& GetCoreBindingGroup(int index) { return gCoreGroups[index]; }

void SetCoreBindingGroup(int index, const char* const* names, const void* const* functions)
{
    if (index < 0 || index >= kCoreGroupCount)
        return;
    gCoreGroups[index].names = names;
    gCoreGroups[index].functions = functions;
}

int GetCoreBindingCount()
{
    int total = 0;
    for (const CoreBindingGroup& g : gCoreGroups)
        total += g.bindingCount;
    return total;
}

void RegisterAllInternalCalls()
{
    for (const CoreBindingGroup& g : gCoreGroups)
        RegisterBindingGroup(g.names, g.functions);
    ModuleManager::Get().InvokeRegisterICalls();
}
