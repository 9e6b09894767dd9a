/*
 * Picks the transform that best stands in for an avatar skeleton's root by scoring the start
 * transform and those below it. Candidates are gathered parent first, then scored either by path
 * hashes or by the names of their direct children, and the highest score wins. Path hashes grow by
 * one name per level on the way down, so a child's hash continues its parent's running value.
 */
#include "Animation/AnimatorAvatarRoot.h"

#include "Animation/TransformBinding.h"
#include "Foundation/Hashes/CRC32.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cstring>

uint32_t CRC32AppendPathComponent(uint32_t running, const char* name)
{
    return AppendPathHash(running, name, std::strlen(name));
}

namespace
{
const char* NameOf(Transform& transform)
{
    GameObject* go = transform.GetGameObjectPtr();
    return go != nullptr ? go->GetName() : "";
}

void CollectCandidates(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectCandidates(transform.GetChild(i), out);
}

// Nodes matched below `transform` standing for node p; children are tried cyclically from the
// count found so far. A transform without children matches nothing.
uint32_t PathMatch(const Skeleton& skeleton, Transform& transform, int32_t p, uint32_t running)
{
    const int childCount = transform.GetChildrenCount();
    if (childCount == 0)
        return 0;
    uint32_t found = 0, matched = 0;
    // Children of p are looked for from index p onwards, so the skeleton must list a parent before
    // its children.
    for (uint32_t i = uint32_t(p < 0 ? 0 : p); i < skeleton.NodeCount(); ++i)
    {
        if (skeleton.m_Node[i].m_ParentId != p)
            continue;
        for (int k = 0; k < childCount; ++k)
        {
            // With 3 children and one already found, the order tried is 1, 2, 0, so same-named
            // siblings tend to match different transforms.
            Transform& child = transform.GetChild(int((found + uint32_t(k)) % uint32_t(childCount)));
            const uint32_t childRunning = CRC32AppendPathComponent(running, NameOf(child));
            if (FinishPathHash(childRunning) == skeleton.m_ID[i])
            {
                found += 1;
                matched += 1 + PathMatch(skeleton, child, int32_t(i), childRunning);
                break;
            }
        }
    }
    return matched;
}

uint32_t NameMatch(const BlobArray<uint32_t>& nameIDs, Transform& candidate)
{
    uint32_t score = 0;
    for (int c = 0; c < candidate.GetChildrenCount(); ++c)
    {
        const uint32_t hash = ComputeStringCRC32(NameOf(candidate.GetChild(c)));
        for (uint32_t j = 0; j < nameIDs.size(); ++j)
            score += nameIDs[j] == hash ? 1 : 0;
    }
    return score;
}
}  // namespace

Transform* FindAvatarRoot(const Skeleton& skeleton, const BlobArray<uint32_t>& nameIDs, Transform& start, bool usePaths)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    candidates.reserve(size_t(skeleton.NodeCount()) * 2);
    CollectCandidates(start, candidates);
    Transform* best = nullptr;
    uint32_t bestScore = 0;
    const size_t count = candidates.size();
    for (size_t i = 0; i < count; ++i)
    {
        // The hash starts below the candidate, so its own name may differ from the skeleton
        // root's.
        const uint32_t score = usePaths ? PathMatch(skeleton, *candidates[i], 0, kPathHashStart) : NameMatch(nameIDs, *candidates[i]);
        // A tie keeps the earlier candidate; if no score rises above 0 the result stays null.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        // With 10 candidates and i at 3, six are left, so a best score of 6 or more ends the
        // search.
        if (bestScore >= count - i - 1)
            break;
    }
    return best;
}
