#pragma once
// The binding set of the legacy Animation component: every distinct curve of all its clips gets one
// index (the order in which the keys were first added), and each index one target; the set also
// reports the animated transforms that sit highest below the root and the kinds of transform
// change its curves cause.

#include "Animation/PropertyBinding.h"
#include "Foundation/Strings/QorvaString.h"

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

class MonoScript;
class Transform;

struct CurveKey
{
    QorvaStr path;
    int32_t classID = -1;
    QorvaStr attribute;
    MonoScript* script = nullptr;
    uint32_t hash = 0;
    int32_t index = -1;
};

// The ELF hash of a text, its bytes taken as signed chars.
uint32_t ComputeElfHash(const char* text);
// ELF(path) ^ ELF(attribute) ^ 4, raised to 2 below 2 (0 and 1 mark empty and deleted slots).
uint32_t ComputeCurveKeyHash(const CurveKey& key);

// An open-addressing map of keys: a power-of-two slot count, triangular probing, doubling before
// the keys would reach half the slots. A new map holds 1024 keys without growing.
class CurveKeyMap
{
public:
    CurveKeyMap();
    // The key's index, a new one (the number of keys held before) when it is not in the map yet.
    // The key's hash is computed when it is 0.
    int AddCurveKey(const CurveKey& key);
    size_t GetKeyCount() const { return m_Count; }
    size_t GetSlotCount() const { return m_Slots.size(); }
    // Visits the keys in slot order.
    template<class F>
    void ForEach(F&& visit) const
    {
        for (const CurveKey& slot : m_Slots)
            if (slot.hash >= 2)
                visit(slot);
    }

private:
    void Grow();
    size_t FindSlot(const CurveKey& key, bool& found) const;
    dynamic_array<CurveKey> m_Slots;
    size_t m_Count;
};

// Binds every key under the root: one target per key index (kind 0 when it does not bind), the
// affected roots, and the change mask (1 position, 2 rotation, 8 scale).
void BindCurveKeys(const CurveKeyMap& map, Transform& root, dynamic_array<LegacyCurveTarget>& bound,
                   dynamic_array<Transform*>& affectedRoots, uint32_t& changeMask);
