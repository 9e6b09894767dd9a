#pragma once
// What the 2D physics module's internal calls share: the native object behind a managed one, the
// managed object of a native one, and managed Vector2 arrays. It also declares every record the
// module's generated prototypes name (include it before them).
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Vector2.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/PhysicsQueries2D.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace physics2dbindings
{
// The native object of a managed one; a null or destroyed object raises the null-reference exception.
template<class T>
inline T& Bound(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// A managed argument as its native object; null and destroyed objects give null.
template<class T>
inline T* NativeOrNull(MonoObject* wrapper)
{
    return wrapper != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// Whether `count` items of `bytesEach` bytes fit in what the machine can hold: at most a quarter of
// its physical memory, so that a size a script gives is refused before anything is allocated for it.
inline bool MachineCanHold(uint64_t count, uint64_t bytesEach)
{
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t limit = pages > 0 && pageSize > 0 ? uint64_t(pages) / 4 * uint64_t(pageSize) : (uint64_t(1) << 30);
    return bytesEach == 0 || count <= limit / bytesEach;
}

inline MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// A new managed Vector2 array holding a copy of the points (empty, never null, without any).
inline MonoArray* NewVector2Array(const Vector2f* points, size_t count)
{
    MonoArray* array = scripting_array_new(GetCommonScriptingClasses().vector2, sizeof(Vector2f), count);
    if (count != 0)
        std::memcpy(scripting_array_element_address(array, 0, sizeof(Vector2f)), points, count * sizeof(Vector2f));
    return array;
}

// The elements of a managed Vector2 array (null for a null or empty array) and their number.
inline const Vector2f* Vector2Elements(MonoArray* array, int& count)
{
    count = (int)scripting_array_length_or_zero(array);
    return count != 0 ? static_cast<const Vector2f*>(scripting_array_element_address(array, 0, sizeof(Vector2f))) : nullptr;
}
}  // namespace physics2dbindings
