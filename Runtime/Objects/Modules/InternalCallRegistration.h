#pragma once
// Registration of the scripting bindings: the core's binding groups in their fixed order, then
// the modules' through the module manager. The managed runtime host supplies the function that
// enters one binding into the runtime (its mono_add_internal_call).

#include <cstddef>

typedef void (*AddInternalCallFunction)(const char* name, const void* function);

// Set by the managed runtime host; null drops every registration.
void SetAddInternalCallFunction(AddInternalCallFunction add);
AddInternalCallFunction GetAddInternalCallFunction();

// Walks a null-terminated table of binding names with its parallel table of functions and enters
// each pair; returns the number of pairs.
size_t RegisterBindingGroup(const char* const* names, const void* const* functions);

// The core's binding-registration list, in registration order: one entry per binding file, whose
// tables the file (or, for a few entries, a module) fills. The list is generated from the binding
// declarations' registration list (CoreBindingList.gen.inc); the seventeenth entry is a file with an
// empty table.
struct CoreBindingGroup
{
    const char* classes;       // the managed classes of the group, as the list names them
    int bindingCount;          // the number of names the group's declarations hold
    const char* const* names;  // null until the group's binding file is in the build
    const void* const* functions;
};
int GetCoreBindingGroupCount();
// index 0 .. GetCoreBindingGroupCount() - 1.
const CoreBindingGroup& GetCoreBindingGroup(int index);
void SetCoreBindingGroup(int index, const char* const* names, const void* const* functions);
// Total number of bindings of the complete core table.
int GetCoreBindingCount();

// Once, after the runtime's root domain exists: every core group in order, then the modules are
// loaded and their binding-registration callbacks run in module order.
void RegisterAllInternalCalls();
