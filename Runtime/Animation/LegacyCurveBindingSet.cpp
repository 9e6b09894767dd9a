/*
 * Gives each distinct curve key a dense index and then resolves the keys to targets below a root
 * transform. CurveKeyMap hashes and stores the keys, and BindCurveKeys uses a key's index as its
 * position in the target array, so an index must never change once handed out. During binding the
 * transforms' temporary flags mark what is animated, and a walk from the root then collects the
 * topmost marked ones.
 */
#include "Animation/LegacyCurveBindingSet.h"

#include "Animation/TransformBinding.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cstring>

uint32_t ComputeElfHash(const char* text)
{
    uint32_t h = 0;
    for (const char* p = text; *p; ++p)
    {
        // The sign extension matters for bytes from 0x80 up: 0x80 adds 0xFFFFFF80, not 0x80. Plain
        // text such as "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*p)));
        const uint32_t g = h & 0xF0000000u;
        // Clears the top four bits and folds them into bits 4 to 7, so the next shift loses
        // nothing.
        h ^= g ^ (g >> 24);
    }
    return h;
}

uint32_t ComputeCurveKeyHash(const CurveKey& key)
{
    // The class and the script stay out of the hash; keys that differ only in them collide and are
    // told apart by SameKey.
    const uint32_t hash = ComputeElfHash(key.path.c_str()) ^ ComputeElfHash(key.attribute.c_str()) ^ 4u;
    return hash < 2 ? 2 : hash;
}

namespace
{
const size_t kInitialSlots = 4096;  // 1024 keys stay below half of them

bool SameKey(const CurveKey& a, const CurveKey& b)
{
    return a.hash == b.hash && a.classID == b.classID && a.script == b.script && a.path == b.path && a.attribute == b.attribute;
}
}  // namespace

CurveKeyMap::CurveKeyMap() : m_Slots(kMemDynamicArray), m_Count(0) { m_Slots.resize(kInitialSlots); }

// Steps of 1, 2, 3 and so on reach offsets 1, 3, 6 from the home slot, which visits every slot of
// a power-of-two table. The search ends because AddCurveKey keeps empty slots in the table.
size_t CurveKeyMap::FindSlot(const CurveKey& key, bool& found) const
{
    const size_t mask = m_Slots.size() - 1;
    size_t slot = key.hash & mask;
    for (size_t probe = 1;; ++probe)
    {
        const CurveKey& held = m_Slots[slot];
        if (held.hash == 0)
        {
            found = false;
            return slot;
        }
        if (SameKey(held, key))
        {
            found = true;
            return slot;
        }
        slot = (slot + probe) & mask;
    }
}

void CurveKeyMap::Grow()
{
    dynamic_array<CurveKey> old(kMemDynamicArray);
    old.swap(m_Slots);
    m_Slots.resize(old.size() * 2);
    // Keys move with their hash and index, so only their slots change.
    for (CurveKey& key : old)
        if (key.hash >= 2)
        {
            bool found = false;
            m_Slots[FindSlot(key, found)] = std::move(key);
        }
}

int CurveKeyMap::AddCurveKey(const CurveKey& source)
{
    CurveKey key = source;
    if (key.hash == 0)
        key.hash = ComputeCurveKeyHash(key);
    // Growing comes before the search, since it would make a found slot stale. With 4096 slots it
    // happens when 2047 keys are held, even if the key turns out to be a duplicate.
    if ((m_Count + 1) * 2 >= m_Slots.size())
        Grow();
    bool found = false;
    const size_t slot = FindSlot(key, found);
    if (found)
        return m_Slots[slot].index;
    key.index = int32_t(m_Count++);
    m_Slots[slot] = key;
    return key.index;
}

namespace
{
void ClearAnimatedMarks(Transform& transform)
{
    transform.SetTemporaryFlags(0);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        ClearAnimatedMarks(transform.GetChild(i));
}

// Does not descend below a marked child: if A and its child B are both animated, only A is
// collected.
void CollectAffectedRoots(Transform& transform, dynamic_array<Transform*>& roots)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (child.GetTemporaryFlags() != 0)
            roots.push_back(&child);
        else
            CollectAffectedRoots(child, roots);
    }
}
}  // namespace

void BindCurveKeys(const CurveKeyMap& map, Transform& root, dynamic_array<LegacyCurveTarget>& bound,
                   dynamic_array<Transform*>& affectedRoots, uint32_t& changeMask)
{
    bound.resize_initialized(map.GetKeyCount(), LegacyCurveTarget());
    // Resets every entry, so a key that no longer binds does not keep the target of an earlier
    // call.
    for (LegacyCurveTarget& target : bound)
        target = LegacyCurveTarget();
    affectedRoots.clear();
    changeMask = 0;
    ClearAnimatedMarks(root);
    map.ForEach([&](const CurveKey& key) {
        LegacyCurveTarget& target = bound[size_t(key.index)];
        const int scriptID = key.script ? key.script->GetInstanceID() : 0;
        if (key.classID != kClassIDGameObject && key.classID != kClassIDTransform && key.classID != kClassIDMaterial)
        {
            BindLegacyCurve(key.path.c_str(), key.classID, scriptID, key.attribute.c_str(), root, target);
            return;
        }
        Transform* transform = key.path.empty() ? &root : root.FindByPath(key.path.c_str());
        if (transform == nullptr)
            return;
        Object* object = transform;
        if (key.classID == kClassIDGameObject)
            object = transform->GetGameObjectPtr();
        else if (key.classID == kClassIDMaterial)
            object = transform->GetGameObjectPtr() ? transform->GetGameObjectPtr()->QueryComponentImplementation(kClassIDRenderer) : nullptr;
        if (object == nullptr)
            return;
        void* address = nullptr;
        uint32_t kind = kUnbound;
        if (!CalculateLegacyTarget(key.classID, *object, key.attribute.c_str(), address, kind))
            return;
        if (key.classID == kClassIDTransform)
        {
            // Marks are set only once the attribute has resolved. A Transform field other than the
            // four named below still marks the transform but adds nothing to the change mask.
            transform->SetTemporaryFlags(1);
            if (key.attribute == "m_LocalRotation" || key.attribute == "m_LocalEuler")
                changeMask |= kTransformChangeRotation;
            else if (key.attribute == "m_LocalPosition")
                changeMask |= kTransformChangePosition;
            else if (key.attribute == "m_LocalScale")
                changeMask |= kTransformChangeScale;
        }
        target.address = address;
        target.kind = kind;
        target.targetObject = object;
        target.targetInstanceID = object->GetInstanceID();
    });
    // A marked root covers the whole hierarchy and is then the only entry.
    if (root.GetTemporaryFlags() != 0)
        affectedRoots.push_back(&root);
    else
        CollectAffectedRoots(root, affectedRoots);
}
