#pragma once
// The shapes in which the engine calls script methods: a message method with the message's value,
// a method found by name with an optional script value (converted to the parameter), and the
// by-name method cache that keeps per-message look-ups cheap.

#include "Mono/ScriptingAPI.h"

class MonoBehaviour;
class ScriptingArguments;
struct MessageData;

// Instance methods of the class and its bases by name, cached per (class, name); empty when none.
ScriptingMethodMono FindMethodCached(MonoClass* klass, const char* name);
// Empties the cache (class pointers change when assemblies are reloaded).
void ClearMethodCache();

// Adds the message's value as the one argument; false (logged) when a managed object does not fit
// the method's first parameter.
bool AddMessageArgument(ScriptingArguments& arguments, const MessageData& data, ScriptingMethodMono method,
                        MonoBehaviour* behaviour);

// A boxed primitive value converted for a parameter of the given runtime type code, or null.
MonoObject* BoxValueForParameter(MonoObject* value, int parameterTypeCode);

// What the physics modules build for collision messages (installed by them; null without).
typedef MonoObject* (*CreateManagedCollisionFunction)(void* collision);
void SetCreateManagedCollisionFunctions(CreateManagedCollisionFunction collision3D, CreateManagedCollisionFunction collision2D);
// Each physics module sets its own without touching the other's.
void SetCreateManagedCollision3D(CreateManagedCollisionFunction collision3D);
void SetCreateManagedCollision2D(CreateManagedCollisionFunction collision2D);
