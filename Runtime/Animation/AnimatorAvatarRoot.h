#pragma once
// The search for the transform that plays an avatar's root: the transform under an Animator whose
// descendants agree best with the avatar skeleton's path hashes (or, without a transform hierarchy,
// whose children carry the skeleton's node names).

#include "Animation/AvatarConstant.h"

#include <cstdint>

class Transform;

// The running CRC value of a path extended by one component ("/" first unless the path is empty).
uint32_t CRC32AppendPathComponent(uint32_t running, const char* name);

// The chosen transform or null (then the caller takes the Animator's own transform).
Transform* FindAvatarRoot(const Skeleton& skeleton, const BlobArray<uint32_t>& nameIDs, Transform& start, bool usePaths);
