// The class registry against the whole class table.

#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Tests/ClassTable.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
TEST(ClassRegistry, EveryClassOfTheTableIsRegisteredWithItsIdNameBaseAndFlags)
{
    EXPECT_EQ(sizeof(kClassTable) / sizeof(kClassTable[0]), 186u);
    for (const ClassTableRow& row : kClassTable)
    {
        RTTI* rtti = Object::ClassIDToRTTI(row.classID);
        ASSERT_NE(rtti, nullptr) << row.name;
        EXPECT_STREQ(rtti->className, row.name);
        EXPECT_EQ(rtti->classID, row.classID);
        EXPECT_EQ(Object::StringToClassID(row.name), row.classID);
        EXPECT_STREQ(Object::ClassIDToString(row.classID), row.name);
        EXPECT_EQ(rtti->isAbstract, row.isAbstract) << row.name;
        EXPECT_EQ(Object::IsClassIDSealed(row.classID), row.isSealed) << row.name;
        if (row.base)
            EXPECT_STREQ(rtti->base->className, row.base) << row.name;
        else
            EXPECT_EQ(rtti->base, nullptr);
        EXPECT_EQ(Object::GetSuperClassID(row.classID), row.base ? Object::StringToClassID(row.base) : 0);
    }
}

TEST(ClassRegistry, EngineClassesCarryTheirIdentityMembers)
{
    struct Case
    {
        int classID;
        int staticID;
        const char* name;
        const char* pptr;
    };
    const Case cases[] = {
        {kClassIDGameObject, GameObject::GetClassIDStatic(), GameObject::GetClassStringStatic(), GameObject::GetPPtrTypeString()},
        {kClassIDComponent, Qorva::Component::GetClassIDStatic(), Qorva::Component::GetClassStringStatic(), Qorva::Component::GetPPtrTypeString()},
        {kClassIDBehaviour, Behaviour::GetClassIDStatic(), Behaviour::GetClassStringStatic(), Behaviour::GetPPtrTypeString()},
        {kClassIDNamedObject, NamedObject::GetClassIDStatic(), NamedObject::GetClassStringStatic(), NamedObject::GetPPtrTypeString()},
        {kClassIDTransform, Transform::GetClassIDStatic(), Transform::GetClassStringStatic(), Transform::GetPPtrTypeString()},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.staticID, c.classID);
        EXPECT_STREQ(c.name, Object::ClassIDToString(c.classID));
        EXPECT_EQ(std::string(c.pptr), std::string("PPtr<") + c.name + ">");
    }
    EXPECT_STREQ(Object::GetPPtrTypeString(), "PPtr<Object>");
}

// The range test equals a walk up the base chain for every ordered pair of registered classes.
TEST(ClassRegistry, IsDerivedFromMatchesANaiveWalkForEveryPair)
{
    dynamic_array<int> all(kMemTempAlloc);
    Object::FindAllDerivedClasses(kClassIDObject, all, false);
    ASSERT_GE(all.size(), 186u);
    auto naive = [](int derived, int base) {
        for (RTTI* r = Object::ClassIDToRTTI(derived); r; r = r->base)
            if (r->classID == base)
                return true;
        return false;
    };
    int mismatches = 0;
    for (int d : all)
        for (int b : all)
            mismatches += Object::IsDerivedFromClassID(d, b) != naive(d, b);
    EXPECT_EQ(mismatches, 0);

    const int unregistered[] = {7, 17, 326 + 1, -1, 100000};
    for (int u : unregistered)
    {
        EXPECT_FALSE(Object::IsDerivedFromClassID(u, kClassIDObject)) << u;
        EXPECT_FALSE(Object::IsDerivedFromClassID(kClassIDGameObject, u)) << u;
        EXPECT_FALSE(Object::IsDerivedFromClassID(u, u)) << u;
    }
}

TEST(ClassRegistry, FindAllDerivedClassesListsAscendingAndCanLeaveOutAbstractOnes)
{
    std::set<int> table;
    for (const ClassTableRow& row : kClassTable)
        table.insert(row.classID);

    dynamic_array<int> all(kMemTempAlloc);
    Object::FindAllDerivedClasses(kClassIDObject, all, false);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (int id : table)
        EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id;

    dynamic_array<int> concrete(kMemTempAlloc);
    concrete.push_back(-5);  // appended to, not cleared
    Object::FindAllDerivedClasses(kClassIDObject, concrete, true);
    EXPECT_EQ(concrete[0], -5);
    const int abstractOnes[] = {kClassIDObject, kClassIDGameManager, kClassIDBehaviour, kClassIDRenderer};
    for (int id : abstractOnes)
        EXPECT_EQ(std::find(concrete.begin(), concrete.end(), id), concrete.end()) << id;

    dynamic_array<int> renderers(kMemTempAlloc);
    Object::FindAllDerivedClasses(kClassIDRenderer, renderers, false);
    const int expected[] = {23, 25, 26, 96, 120, 137, 199, 212, 227};
    EXPECT_EQ(std::vector<int>(renderers.begin(), renderers.end()), std::vector<int>(std::begin(expected), std::end(expected)));
}

TEST(ClassRegistry, NameLookups)
{
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("gameobject"), 1);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("MESHRENDERER"), 23);
    EXPECT_EQ(Object::StringToClassIDCaseInsensitive("gameobjec"), -1);
    EXPECT_EQ(Object::StringToClassID("gameobject"), -1);
    EXPECT_EQ(Object::StringToClassID(QorvaStr("TagManager")), 78);
    EXPECT_STREQ(Object::ClassIDToString(17), "");
    EXPECT_EQ(Object::ClassIDToRTTI(17), nullptr);
}

TEST(ClassRegistry, ProducingAnAbstractClassTakesNoId)
{
    int before = AllocateInstanceIDValue();
    EXPECT_EQ(Object::Produce(kClassIDBehaviour, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(kClassIDNamedObject, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(kClassIDCamera, 0, kMemBaseObject, kCreateObjectDefault), nullptr);  // no factory here
    EXPECT_EQ(Object::Produce(17, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    int after = AllocateInstanceIDValue();
    EXPECT_EQ(after, before - 2) << "no id was consumed in between";

    Object* go = Object::Produce(kClassIDGameObject, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetInstanceID(), after - 2);
    EXPECT_EQ(go->GetClassID(), kClassIDGameObject);
    EXPECT_EQ(Object::IDToPointer(go->GetInstanceID()), go);
    DestroySingleObject(go);
}

TEST(ClassRegistry, CreationModesDecideRegistration)
{
    Object* loaded = Object::Produce(kClassIDEditorExtension, 4242, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(loaded->GetInstanceID(), 4242);
    EXPECT_EQ(loaded->GetClassID(), kClassIDEditorExtension);
    EXPECT_EQ(Object::IDToPointer(4242), nullptr) << "a loading thread's object waits for integration";
    LockObjectCreation();
    Object::RegisterInstanceIDNoLock(loaded);
    UnlockObjectCreation();
    EXPECT_EQ(Object::IDToPointer(4242), loaded);
    DestroySingleObject(loaded);

    LockObjectCreation();
    Object* noLock = Object::Produce(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockObjectCreation();
    EXPECT_EQ(Object::IDToPointer(noLock->GetInstanceID()), noLock);
    DestroySingleObject(noLock);
}

TEST(ClassRegistry, ASecondRegistrationOfAnIdIsIgnored)
{
    static RTTI other;
    Object::RegisterClassA(kClassIDGameManager, &other, Object::ClassIDToRTTI(0), "NotGameManager", 8, NULL, false, true);
    EXPECT_STREQ(Object::ClassIDToString(kClassIDGameManager), "GameManager");
    EXPECT_EQ(Object::StringToClassID("NotGameManager"), -1);
    EXPECT_TRUE(Object::ClassIDToRTTI(kClassIDGameManager)->isAbstract);
}

TEST(ClassRegistry, ASecondHookRegistrationLogsAndReplaces)
{
    LogCapture log;
    RegisterInitializeClassCallback(7, NULL, NULL, NULL, NULL);   // empty entry: no message
    RegisterInitializeClassCallback(7, &EditorExtension::RegisterClassA, NULL, NULL, NULL);
    EXPECT_EQ(log.Count("ClassID: 7 is already registered"), 0);
    RegisterInitializeClassCallback(7, NULL, NULL, NULL, NULL);
    EXPECT_EQ(log.Count("ClassID: 7 is already registered. ClassID's have to be unique"), 1);
}

TEST(ClassRegistry, DeprecationAndValidity)
{
    EXPECT_FALSE(Object::IsClassIDDeprecated(kClassIDHalo));
    Object::MarkDeprecated(kClassIDHalo);
    EXPECT_TRUE(Object::IsClassIDDeprecated(kClassIDHalo));
    Object::MarkDeprecated(17);  // unregistered: nothing
    EXPECT_TRUE(Object::IsValidClassID(326));
    EXPECT_FALSE(Object::IsValidClassID(327));
    EXPECT_FALSE(Object::IsValidClassID(-1));
}

TEST(ManagerContext, SlotClassIdsFollowTheRegistryAndCleanupEmptiesEverySlot)
{
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(context.m_ManagerClassIDs[slot], Object::StringToClassID(GetManagerContextSlotClassName(slot))) << slot;
    EXPECT_EQ(context.m_ManagerClassIDs[kTagManager], 78);
    EXPECT_EQ(context.m_ManagerClassIDs[kSceneSettings], 29);

    Object* manager = Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault);
    Object* saved[2] = {GetManagerFromContext(kDelayedCallManager), GetManagerFromContext(kNavMeshAreas)};
    SetManagerInContext(kDelayedCallManager, manager);
    SetManagerInContext(kNavMeshAreas, manager);
    EXPECT_TRUE(IsManagerContextAvailable(kNavMeshAreas));
    manager->MainThreadCleanup();
    EXPECT_FALSE(IsManagerContextAvailable(kDelayedCallManager));
    EXPECT_FALSE(IsManagerContextAvailable(kNavMeshAreas));
    SetManagerInContext(kDelayedCallManager, saved[0]);
    SetManagerInContext(kNavMeshAreas, saved[1]);
    DestroySingleObject(manager);
    EXPECT_TRUE(IsWorldPlaying());
}

TEST(NamedObjects, SettingTheSameNameKeepsTheSharedText)
{
    NamedObject named(kMemBaseObject, kCreateObjectDefault);
    EXPECT_STREQ(named.GetName(), "");
    named.SetName("Player One");
    const char* stored = named.GetName();
    named.SetName(std::string("Player One").c_str());
    EXPECT_EQ(named.GetName(), stored) << "an equal text keeps the stored copy";
    named.SetName("Transform");
    EXPECT_STREQ(named.GetName(), "Transform");
    EXPECT_NE(named.GetName(), stored);
}
}
