/*
 * Collects objects that are about to be awakened, sorts them into buckets by class id and then
 * awakes them bucket by bucket. Add files an object under the bucket that GetBucketForClass
 * returns, and AwakeFromLoadWithMode walks the buckets from 0 to 13. Objects are looked up again
 * by instance id at each step, because a consistency repair or an earlier awake may destroy one
 * that is still queued.
 */
#include "Objects/GameObjects/ActivationAwakeQueue.h"

#include <algorithm>

namespace
{
int NoExecutionOrder(Object&)
{
    return 0;
}
ScriptExecutionOrderFunction gScriptExecutionOrder = NoExecutionOrder;
}

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    // A null function brings back the default, so the sort can call the pointer without a check.
    gScriptExecutionOrder = function ? function : NoExecutionOrder;
}

bool IsScriptExecutionOrderFunctionInstalled() { return gScriptExecutionOrder != NoExecutionOrder; }

ActivationAwakeQueue::ActivationAwakeQueue(MemLabelIdentifier label)
{
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i].set_memory_label(label);
}

int ActivationAwakeQueue::GetBucketForClass(int classID)
{
    // The order of the tests matters: exact ids come before the general Component test. A
    // Transform is a component too and would land in bucket 11 instead of 2 if that test came
    // first.
    if (classID == kClassIDTransform || classID == kClassIDRectTransform)
        return 2;
    if (classID == kClassIDMonoBehaviour)
        return 13;
    if (classID == kClassIDGameObject)
        return 1;
    if (classID == kClassIDTerrainData)
        return 6;
    if (classID == kClassIDAnimator)
        return 12;
    if (classID == kClassIDRigidbody || classID == kClassIDRigidbody2D)
        return 9;
    if (Object::IsDerivedFromClassID(classID, kClassIDCollider2D))
        return 10;
    if (classID == kClassIDCanvas)
        return 8;
    if (Object::IsDerivedFromClassID(classID, kClassIDComponent))
        return 11;
    if (Object::IsDerivedFromClassID(classID, kClassIDGameManager))
        return 0;
    if (classID == kClassIDMaterial)
        return 5;
    if (classID == kClassIDShader)
        return 4;
    if (classID == kClassIDTexture)
        return 3;
    return 7;
}

void ActivationAwakeQueue::Add(Object& object)
{
    Item item = {&object, object.GetInstanceID(), object.GetClassID()};
    m_Buckets[GetBucketForClass(item.classID)].push_back(item);
}

void ActivationAwakeQueue::AwakeFromLoadWithMode(AwakeFromLoadMode mode, bool checkConsistency)
{
    auto consistency = [&](int bucket) {
        for (size_t i = 0; i < m_Buckets[bucket].size(); ++i)
            if (Object* o = Object::IDToPointer(m_Buckets[bucket][i].instanceID))
                o->CheckConsistency();
    };
    if (checkConsistency)
    {
        // Game objects and transforms are repaired before bucket 0 awakes; the other buckets are
        // checked just before their own turn.
        consistency(1);
        consistency(2);
    }
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        dynamic_array<Item>& items = m_Buckets[bucket];
        if (bucket == 13)
        {
            // Execution order ascending, ties by instance id descending.
            std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
                Object* oa = Object::IDToPointer(a.instanceID);
                Object* ob = Object::IDToPointer(b.instanceID);
                // An object that no longer exists sorts as order 0 and is skipped later. With
                // orders -5, 0, 0 and ids 7, 12, 40, the result is 7, 40, 12.
                int ea = oa ? gScriptExecutionOrder(*oa) : 0;
                int eb = ob ? gScriptExecutionOrder(*ob) : 0;
                if (ea != eb)
                    return ea < eb;
                return a.instanceID > b.instanceID;
            });
        }
        if (checkConsistency && bucket != 1 && bucket != 2)
            consistency(bucket);
        for (size_t i = 0; i < items.size(); ++i)
            if (Object* o = Object::IDToPointer(items[i].instanceID))
                o->AwakeFromLoad(mode);
    }
}
