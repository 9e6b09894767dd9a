#pragma once
// Sizes a script gives (counts, capacities, resolutions) are checked here before anything is
// allocated for them, so that no script input reaches the memory manager's out-of-memory path.
#include <cstddef>
#include <cstdint>

// The largest block one script-given size may ask for: a quarter of the machine's physical memory
// (the rest is the player's and the system's).
size_t GetScriptAllocationLimit();
// Replaces the limit; 0 restores the machine's. Tests use it so that their cases do not depend on
// the machine they run on.
void SetScriptAllocationLimit(size_t bytes);

// True when count lies in 0..maxCount and count elements of elementSize bytes (plus fixedBytes)
// stay within the limit. Otherwise logs an error that names what was asked (e.g.
// "LineRenderer.SetVertexCount") and returns false; nothing is allocated either way.
bool CheckScriptCount(int64_t count, size_t elementSize, const char* what, int instanceID = 0, int64_t maxCount = INT64_MAX,
                      size_t fixedBytes = 0);

// Logs that the memory could not give what a checked script-given size needed.
void ReportScriptAllocationFailed(const char* what, int64_t count, int instanceID = 0);

// Resizes a dynamic_array to a script-given count: checked first (CheckScriptCount), then grown
// with an allocation that may fail. False, logged and with the array unchanged when either refuses.
template<class Array>
bool ResizeForScript(Array& array, int64_t count, const typename Array::value_type& value, const char* what, int instanceID = 0,
                     int64_t maxCount = INT64_MAX)
{
    if (!CheckScriptCount(count, sizeof(typename Array::value_type), what, instanceID, maxCount))
        return false;
    if (array.try_resize_initialized(static_cast<size_t>(count), value))
        return true;
    ReportScriptAllocationFailed(what, count, instanceID);
    return false;
}
