/*
 * Expands one list of entry points twice, into null function pointers and then a table pairing
 * each name with its pointer's address.
 */
#include "Mono/MonoFunctions.h"

extern "C" {
#define DO_API(ret, name, params) __attribute__((visibility("default"))) ret(*name) params = nullptr;
#include "Mono/MonoFunctions.def"
#undef DO_API
}

const MonoEntryPoint kMonoEntryPoints[] = {
#define DO_API(ret, name, params) {#name, reinterpret_cast<void**>(&name)},
#include "Mono/MonoFunctions.def"
#undef DO_API
};

const int kMonoEntryPointCount = static_cast<int>(sizeof(kMonoEntryPoints) / sizeof(kMonoEntryPoints[0]));
