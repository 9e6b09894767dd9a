#pragma once
// The awake order of objects that become active: 14 buckets chosen by class (managers, game
// objects, transforms, assets, components, scripts last), each in insertion order, the script
// bucket sorted by the scripts' execution order.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/Object.h"

class ActivationAwakeQueue
{
public:
    enum { kBucketCount = 14 };
    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    explicit ActivationAwakeQueue(MemLabelIdentifier label);
    void Add(Object& object);
    // Checks consistency first when asked, then awakes bucket by bucket with the mode; objects that
    // no longer exist are skipped.
    void AwakeFromLoadWithMode(AwakeFromLoadMode mode, bool checkConsistency);
    const dynamic_array<Item>& GetBucket(int bucket) const { return m_Buckets[bucket]; }
    static int GetBucketForClass(int classID);

private:
    dynamic_array<Item> m_Buckets[kBucketCount];
};

// A script's execution order (the managed runtime installs it; without one every script counts 0).
typedef int (*ScriptExecutionOrderFunction)(Object& behaviour);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
// Whether a layer above has installed them (the player connects them at start-up).
bool IsScriptExecutionOrderFunctionInstalled();
