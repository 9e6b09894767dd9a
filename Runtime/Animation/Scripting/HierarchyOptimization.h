#pragma once
// Removing an Animator's skeleton transforms (only those carrying other components, or exposed by
// name, stay) so that it skins its renderers from its skeleton pose, and building them again from
// the avatar's default pose.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

class GameObject;

// Nothing happens without an Animator with a valid avatar and an avatar root, or when the hierarchy
// is already optimised. An exposed name is reduced to its part after the last "/".
void OptimizeTransformHierarchy(GameObject& gameObject, const std::vector<QorvaStr>& exposedNames);
// Nothing happens without an Animator with a valid avatar and an avatar root, or when the hierarchy
// is already there.
void DeoptimizeTransformHierarchy(GameObject& gameObject);
