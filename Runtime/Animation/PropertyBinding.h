#pragma once
// Curves bound to properties under an animated root that are not transforms: float and bool fields
// of components, a game object's active flag, script fields and object references in them,
// material properties of renderers (legacy path), and properties that modules serve through their
// custom binding handlers. A resolution fills a CurveTarget; writes and reads go through it.

#include "Objects/Modules/AnimationBinding.h"

#include <cstddef>
#include <cstdint>

class Object;
class Transform;

// The legacy path's target: a CurveTarget and the instance id of its object.
struct LegacyCurveTarget : CurveTarget
{
    int32_t targetInstanceID = 0;
};

// Sizes of the cache's tables: the class-id space and the custom types.
enum { kPropertyBindingClassCount = 327 };

// The process-wide cache (property tables and handlers) and the legacy binder's type trees. The
// start-up entry creates them; the script tables go after every managed domain reload.
void CreatePropertyBindingCache();
void DestroyPropertyBindingCache();
bool IsPropertyBindingCacheCreated();

// Appends the registration and stores the handler in its custom type's slot (null clears the
// slot). Custom types outside the table are refused with an error.
void RegisterCustomBinding(int classID, int customType, CustomBindingHandler* handler);
CustomBindingHandler* GetCustomBindingHandler(int customType);

// A binding from texts: the CRC-32 of the path and of the attribute; built-in Animator curves and
// the registered handlers' attributes get their custom types.
void CreateGenericBinding(const char* path, int classID, int scriptInstanceID, const char* attribute, bool isPPtrCurve,
                          GenericBinding& out);
// The value class id (100002 float, 100001 bool, -1 nothing) of a float binding on `transform`'s
// game object; the target is filled on success.
int ResolveFloatBinding(const GenericBinding& binding, Transform& transform, CurveTarget& out);
// The referenced class id of an object-reference binding, or -1.
int ResolveObjectReferenceBinding(const GenericBinding& binding, Transform& transform, CurveTarget& out);

// True when the stored value changed.
bool SetFloatValue(const CurveTarget& target, float value);
float GetFloatValue(const CurveTarget& target);
bool SetObjectReferenceValue(const CurveTarget& target, int instanceID);
int GetObjectReferenceValue(const CurveTarget& target);
// The component hears once that animation changed its fields (AwakeFromLoad with mode 16).
void NotifyTargetChanged(Object* target);

bool IsBuiltinAnimatorCurve(const GenericBinding& binding);
inline bool IsTransformClass(int classID) { return classID == 4 || classID == 224; }

// Legacy path. The material attribute grammar: "[n]." picks material n (0 by default), then
// "name" (a float), "name.r|g|b|a|x|y|z|w" (a colour or vector component) or "name.scale.x|y" /
// "name.offset.x|y" (a texture's scale and offset).
bool CalculateLegacyTarget(int classID, Object& object, const char* attribute, void*& address, uint32_t& kind);
bool BindLegacyCurve(const char* path, int classID, int scriptInstanceID, const char* attribute, Transform& root,
                     LegacyCurveTarget& out);
bool SetLegacyFloatValue(const LegacyCurveTarget& target, float value);
void NotifyLegacyTarget(const LegacyCurveTarget& target);

// Kinds 10 to 12 pack the property name index (24 bits) and the component (4 bits) with the kind.
inline uint32_t PackMaterialKind(uint32_t kind, uint32_t nameIndex, uint32_t component)
{
    return (kind & 0xF) | ((nameIndex & 0xFFFFFF) << 4) | ((component & 0xF) << 28);
}
inline uint32_t MaterialKindOf(uint32_t kind) { return kind & 0xF; }
inline uint32_t MaterialNameIndexOf(uint32_t kind) { return (kind >> 4) & 0xFFFFFF; }
inline uint32_t MaterialComponentOf(uint32_t kind) { return kind >> 28; }

// For tests: the number of script property tables the cache holds.
size_t GetScriptPropertyTableCount();
