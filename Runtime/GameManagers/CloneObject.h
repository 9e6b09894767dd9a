#pragma once
// Cloning objects at run time: an asset alone, or a game object (or a component of one) with its
// whole transform subtree. Clones are produced under the object-creation lock, filled by writing
// each source to memory and reading it back into its clone, and then every reference to an
// object of the copied set is redirected to that object's clone; references to other objects
// keep naming them. The clones are awoken together.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

#include <utility>

class Object;
class Transform;

// (source instance id, clone instance id), sorted by source id once all clones exist.
typedef dynamic_array<std::pair<int, int> > CloneRemapTable;

Object& CloneObject(Object& source);
Object& CloneObject(Object& source, Transform& parent, bool keepWorldPose);
Object& InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object& InstantiateObject(Object& source, Transform& parent, const Vector3f& position, const Quaternionf& rotation);
// CloneObjectImpl, the "(Clone)" name, then the world position and rotation; not awoken.
Object& CloneObjectAtPose(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                          CloneRemapTable& table);
// The clone of source with every clone filled and remapped, not awoken.
Object& CloneObjectImpl(Object& source, Transform* parent, CloneRemapTable& table);
// Hide flags 0 and AwakeFromLoad for every clone of the table, bucket by bucket.
void AwakeClones(CloneRemapTable& table);

// Destroys the object (null: instance id 0) at the high level after the delay.
void DestroyObjectDelayed(Object* object, float delaySeconds);

// Gives a script component's clone the source's script (or managed class) before its data is
// read; installed by the managed runtime host.
typedef void (*InitializeCloneScriptFunction)(Object& clone, Object& source);
void SetInitializeCloneScriptFunction(InitializeCloneScriptFunction function);
// Whether a layer above has installed them (the player connects them at start-up).
bool IsInitializeCloneScriptFunctionInstalled();
