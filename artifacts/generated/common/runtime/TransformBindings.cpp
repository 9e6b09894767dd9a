// Internal calls of QorvaEngine.Transform. Value types cross in place through pointers.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "Objects/Transform/Transform.h"

namespace
{
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = ReceiverOf<Transform>(self).GetPosition(); }
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value) { ReceiverOf<Transform>(self).SetPosition(*value); }
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value)
{
    *value = ReceiverOf<Transform>(self).GetLocalPosition();
}
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value)
{
    ReceiverOf<Transform>(self).SetLocalPosition(*value);
}

const char* const kTransformNames[] = {
    "QorvaEngine.Transform::INTERNAL_get_position",
    "QorvaEngine.Transform::INTERNAL_set_position",
    "QorvaEngine.Transform::INTERNAL_get_localPosition",
    "QorvaEngine.Transform::INTERNAL_set_localPosition",
    nullptr,
};
const void* const kTransformFunctions[] = {
    reinterpret_cast<const void*>(&Transform_INTERNAL_get_position),
    reinterpret_cast<const void*>(&Transform_INTERNAL_set_position),
    reinterpret_cast<const void*>(&Transform_INTERNAL_get_localPosition),
    reinterpret_cast<const void*>(&Transform_INTERNAL_set_localPosition),
};
}  // namespace

void InstallTransformBindings() { InstallCoreBindingGroup("Transform", kTransformNames, kTransformFunctions); }
