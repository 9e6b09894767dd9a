// Serialized files that once broke the loaders (a hang, a stack overflow, a use after free, a bad
// downcast, undefined behaviour), read through the persistent manager exactly as at start-up. Each
// must come to a clean end: refused with a log line, or loaded with the broken parts repaired or
// dropped. The inputs stay in the serialized-file fuzz corpus as regression cases.

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/GlobalManagersLoading.h"
#include "GameManagers/Tests/StandInClasses.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/PersistentManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string CorpusPath(const char* name)
{
    return std::string(QORVA_SOURCE_DIR) + "/Runtime/Serialization/Tests/Data/Fuzz/serialized_file/" + name;
}

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<int> LiveInstanceIDs()
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(kClassIDObject, ids, false);
    return std::set<int>(ids.begin(), ids.end());
}

// Reads `bytes` as a file through the road its length chooses, then destroys every object the load
// made and makes the persistent manager again. Returns the log lines written meanwhile.
struct ReplayResult
{
    int road = 0;
    int loadResult = 0;
    std::string settingsError;
    std::string streamError;  // what the player reports for a file it cannot open
    size_t objectsMade = 0;
    std::vector<std::string> log;
    std::vector<std::string> brokenInvariants;
};

// What every loaded object graph must satisfy, whatever the file held: no empty component slot; a
// game object and each of its components name each other; a transform's father lists it, each
// child names it back, and the father chain ends.
void CheckLoadedObjects(const std::vector<int>& made, std::vector<std::string>& broken)
{
    const size_t limit = made.size() + 1;
    for (int id : made)
    {
        Object* o = Object::IDToPointer(id);
        if (o == NULL)
            continue;
        if (GameObject* go = dynamic_cast<GameObject*>(o))
        {
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (go->GetComponentPtrAtIndex(i) == NULL)
                    broken.push_back("game object " + std::to_string(id) + " has an empty component slot");
                else if (go->GetComponentPtrAtIndex(i)->GetGameObjectPtr() != go)
                    broken.push_back("game object " + std::to_string(id) + " lists a component that names another");
        }
        if (GameObject* go = dynamic_cast<GameObject*>(o))
        {
            Qorva::Component* first = go->GetComponentCount() > 0 ? go->GetComponentPtrAtIndex(0) : NULL;
            if (dynamic_cast<Transform*>(first) == NULL || go->QueryComponentTransform() != first)
                broken.push_back("game object " + std::to_string(id) + " has no transform first");
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (go->GetComponentPtrAtIndex(i) != NULL &&
                    go->GetComponentClassIDAtIndex(i) != go->GetComponentPtrAtIndex(i)->GetClassID())
                    broken.push_back("game object " + std::to_string(id) + " records another class for a component");
        }
        if (Qorva::Component* component = dynamic_cast<Qorva::Component*>(o))
        {
            if (GameObject* owner = component->GetGameObjectPtr())
            {
                if (owner->GetComponentIndex(component) == -1)
                    broken.push_back("component " + std::to_string(id) + " is not listed by its game object");
            }
            else if (component->GetClassID() != kClassIDMonoBehaviour)  // a stand-alone script asset may
                broken.push_back("component " + std::to_string(id) + " belongs to no game object");
        }
        Transform* t = dynamic_cast<Transform*>(o);
        if (t == NULL)
            continue;
        if (Transform* father = t->GetParent())
            if (father->Find(t) >= father->GetChildrenCount())
                broken.push_back("transform " + std::to_string(id) + " is not listed by its father");
        for (int c = 0; c < t->GetChildrenCount(); ++c)
            if (t->GetChild(c).GetParent() != t)
                broken.push_back("transform " + std::to_string(id) + " lists a child that names another father");
        size_t steps = 0;
        for (Transform* up = t; up != NULL && steps <= limit; up = up->GetParent())
            ++steps;
        if (steps > limit)
            broken.push_back("transform " + std::to_string(id) + " is on a cycle of fathers");
    }
}

ReplayResult ReplayThroughPersistentManager(const std::vector<char>& bytes, const std::string& stem)
{
    ReplayResult result;
    const std::string path = std::string("/tmp/qorva_loader_regression_") + stem + "_" + std::to_string((long)getpid());
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        if (f == nullptr)
            return result;
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    const std::set<int> before = LiveInstanceIDs();
    {
        LogCapture log;
        result.road = static_cast<int>(bytes.size() % 4);
        if (result.road == 1)
        {
            BulkLoadProgress progress;
            result.loadResult = GetPersistentManager().LoadFileCompletelyThreaded(path.c_str(), NULL, NULL, -1, false, progress);
            GetPersistentManager().AwakeAllThreadedObjects();
        }
        else
        {
            if (result.road == 2)
                result.settingsError = LoadGlobalSettingsFromFile(path.c_str()).c_str();
            result.loadResult = GetPersistentManager().LoadWholeFile(path.c_str());
        }
        if (result.loadResult != 0)
            result.streamError = GetPersistentManager().GetStreamErrorMessage(path.c_str()).c_str();
        for (const CapturedEntry& entry : log.Entries())
            result.log.push_back(entry.message);
    }
    // Game objects first, with their components and children; then whatever is left.
    std::vector<int> made;
    for (int id : LiveInstanceIDs())
        if (before.count(id) == 0)
            made.push_back(id);
    result.objectsMade = made.size();
    CheckLoadedObjects(made, result.brokenInvariants);
    // Touch every loaded transform's tree: the paths that once hung or read freed memory.
    for (int id : made)
        if (Transform* t = dynamic_cast<Transform*>(Object::IDToPointer(id)))
            if (result.brokenInvariants.empty())
                (void)t->GetPosition();
    // Managers the load put into the context slots leave them before they go.
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (Object* manager = GetManagerFromContext(slot))
            if (before.count(manager->GetInstanceID()) == 0)
                SetManagerInContext(slot, NULL);
    for (int id : made)
    {
        Object* o = Object::IDToPointer(id);
        if (o != NULL && o->IsDerivedFrom(kClassIDGameObject))
            DestroyObjectHighLevel(o, true);
    }
    for (int id : made)
        if (Object* o = Object::IDToPointer(id))
            DestroySingleObject(o);
    DestroyPersistentManager();
    CreatePersistentManager();
    unlink(path.c_str());
    return result;
}

class LoaderRegression : public ::testing::Test
{
protected:
    void SetUp() override { CreatePersistentManager(); }
    void TearDown() override { DestroyPersistentManager(); }
};

int CountLinesContaining(const std::vector<std::string>& lines, const std::string& text)
{
    int n = 0;
    for (const std::string& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}
}

// Each input with the road its length chooses and how it must end: refused (the persistent manager
// reports the file as unreadable), or loaded with every object graph invariant holding, the
// transform repair logged once where the file's hierarchy was broken.
TEST_F(LoaderRegression, EveryRecordedInputEndsCleanly)
{
    const char* const kRepaired = "The transform hierarchy in \"";
    const char* const kComponentsRepaired = "and their components do not name each other";
    const char* const kDropped = "it was dropped";
    // `dropped`: objects that cannot be used whole (a game object without a transform, a component
    // of none) were dropped.
    const struct
    {
        const char* name;
        bool loaded;
        bool hierarchyRepaired;
        bool componentsRepaired;
        bool dropped;
    } cases[] = {
        {"sf_header_filesize_underflow_oom.bin", false, false, false, false},  // no 3 GB allocation
        {"sf_typetree_memcpy_null.bin", false, false, false, false},
        {"sf_invalid_bool_gameobject_active.bin", true, true, true, true},
        {"sf_isderived_overflow_seed.bin", true, false, false, false},
        {"sf_patchonly_null_component_462.bin", true, false, true, true},
        {"sf_pptr_downcast_wrong_class.bin", true, false, true, true},
        {"sf_transform_cycle_stackoverflow.bin", true, true, true, true},
        {"sf_transform_cycle_stackoverflow_small.bin", true, true, false, true},
        {"sf_transform_dangling_father_uaf.bin", true, true, true, true},
        {"sf_transform_father_cycle_hang.bin", true, true, false, true},
        {"sf_transform_hierarchy_freed_uaf.bin", true, true, false, false},
        {"sf_transform_stale_slot_uaf_write.bin", true, true, true, true},
        // A component listed by a game object it does not name: destroying its real owner freed it
        // while the other game object still listed it.
        {"sf_gameobject_destroy_invalid_vptr.bin", true, true, true, true},
    };
    std::set<int> roads;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<char> bytes = ReadBytes(CorpusPath(c.name));
        ASSERT_FALSE(bytes.empty());
        const ReplayResult r = ReplayThroughPersistentManager(bytes, "case");
        roads.insert(r.road);
        const std::string log = Joined(r.log);
        EXPECT_TRUE(r.brokenInvariants.empty()) << Joined(r.brokenInvariants);
        if (c.loaded)
        {
            EXPECT_EQ(0, r.loadResult) << log;
            EXPECT_GT(r.objectsMade, 0u) << log;
        }
        else
        {
            EXPECT_NE(0, r.loadResult) << log;
            EXPECT_EQ(0u, r.objectsMade) << log;
            EXPECT_NE(std::string::npos, r.streamError.find("Unknown error occurred while loading")) << r.streamError;
        }
        EXPECT_EQ(c.hierarchyRepaired ? 1 : 0, CountLinesContaining(r.log, kRepaired)) << log;
        EXPECT_EQ(c.componentsRepaired ? 1 : 0, CountLinesContaining(r.log, kComponentsRepaired)) << log;
        EXPECT_EQ(c.dropped, CountLinesContaining(r.log, kDropped) > 0) << log;
    }
    EXPECT_EQ(4u, roads.size());  // every road is taken by some input
}
