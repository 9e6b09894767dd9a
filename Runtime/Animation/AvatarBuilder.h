#pragma once
// Builds the constant of an avatar from a game object hierarchy at run time: a generic avatar (a
// skeleton of the whole hierarchy, optionally with a root-motion bone) or a human one (the same
// skeleton plus a human skeleton of the mapped human bones, with axes, limits and hands). The
// description and the hierarchy are checked first; the first problem is the one message returned.

#include "Animation/Avatar.h"
#include "Animation/HumanDescription.h"

class GameObject;
class Transform;

enum AvatarKind : int32_t
{
    kAvatarGeneric = 2,
    kAvatarHuman = 3
};

struct AvatarBuildOptions
{
    int32_t avatarKind = kAvatarGeneric;
    bool readTransforms = false;   // the skeleton pose starts from the transforms' local values
    bool skeletonFilter = false;   // only transforms named in the description's skeleton list
};

struct NamedTransform
{
    QorvaStr name;
    QorvaStr path;  // below the root, names joined with "/"; empty for the root
    Transform* transform;
};

namespace AvatarBuilder
{
// An empty message on success (the avatar holds the new constant); otherwise
// "AvatarBuilder '<game object>': <problem>" and the avatar is left as it was.
QorvaStr Build(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, const AvatarBuildOptions& options);

// Pre-order below `root` (a transform, then its children in order); with a filter, only the
// transforms whose names it holds (the walk still descends into the others).
void CollectTransforms(Transform& root, const std::vector<QorvaStr>& filter, std::vector<NamedTransform>& out);
QorvaStr CheckHumanDescription(const HumanDescription& description);

// The scripting entry points: a new avatar, built (a failure logged as an error), awoken.
Avatar* BuildHumanAvatar(GameObject& gameObject, const HumanDescription& description);
Avatar* BuildGenericAvatar(GameObject& gameObject, const char* rootMotionTransformName);
}  // namespace AvatarBuilder
