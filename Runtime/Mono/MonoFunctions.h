#pragma once
// The runtime's entry points: exported function-pointer variables named after the runtime's own
// functions, null until LoadScriptingRuntime fills them and again after UnloadScriptingRuntime.

#include "Mono/MonoTypes.h"

extern "C" {
#define DO_API(ret, name, params) extern ret(*name) params;
#include "Mono/MonoFunctions.def"
#undef DO_API
}

struct MonoEntryPoint
{
    const char* name;
    void** slot;
};
// The entry table in resolution order.
extern const MonoEntryPoint kMonoEntryPoints[];
extern const int kMonoEntryPointCount;
