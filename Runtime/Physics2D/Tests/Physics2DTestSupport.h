#pragma once
// The 2D physics tests' world: the engine started as the player starts its classes (the module set
// up first, so the world record finds its manager), a time manager with the 0.02 s fixed step, the
// 2D settings in their slot, a log capture, and a record of the 2D messages that reached rigid
// bodies and colliders.

#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// The time manager platform clock the tests drive (seconds).
void SetTestClock2D(double seconds);

class LogLines2D
{
public:
    LogLines2D();
    ~LogLines2D();
    int Count(const std::string& part) const;
};

// One delivered 2D message: its name, the receiving component and the argument's collider (the
// other side's for triggers, the Collision2D's collider for collisions).
struct Message2D
{
    std::string name;
    Object* receiver;
    Object* other;
};
std::vector<Message2D>& DeliveredMessages2D();
// Called with each delivered message after it is recorded (tests that act inside handlers).
std::function<void(const Message2D&)>& OnMessage2D();

class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    GameObject& Make(const char* name, const Vector3f& position, const char* component1 = nullptr, const char* component2 = nullptr);
    template<class T> T& Get(GameObject& go) { return *static_cast<T*>(go.QueryComponentImplementation(T::GetClassIDStatic())); }
    // One fixed step through the hook the module put into slot 15.
    void Step();
    std::vector<GameObject*> objects;
};

// A scene of named colliders for the query tests; the query settings are restored afterwards.
class Physics2DQuerySceneTest : public Physics2DTest
{
protected:
    void TearDown() override
    {
        GetPhysics2DSettingsPtr()->SetQueriesHitTriggers(true);
        GetPhysics2DSettingsPtr()->SetQueriesStartInColliders(true);
        Physics2DTest::TearDown();
    }
    GameObject& Box(const char* name, const Vector3f& at, float w, float h)
    {
        GameObject& go = Make(name, at, "BoxCollider2D");
        Get<BoxCollider2D>(go).SetSize(Vector2f(w, h));
        Name(go);
        return go;
    }
    void Name(GameObject& go)
    {
        Collider2D* collider = static_cast<Collider2D*>(go.QueryComponentImplementation(ClassID(Collider2D)));
        ASSERT_NE(collider, nullptr);
        names[collider] = go.GetName();
    }
    std::string NameOf(const Collider2D* c) { return c == nullptr ? "null" : names[c]; }
    // The hits' or colliders' names, comma-separated.
    std::string Names(const dynamic_array<RaycastHit2D>& hits)
    {
        std::string out;
        for (const RaycastHit2D& hit : hits)
            out += (out.empty() ? "" : ",") + NameOf(hit.collider);
        return out;
    }
    std::string Names(const dynamic_array<Collider2D*>& colliders)
    {
        std::string out;
        for (const Collider2D* c : colliders)
            out += (out.empty() ? "" : ",") + NameOf(c);
        return out;
    }
    std::map<const Collider2D*, std::string> names;
};

// Reads an older stored layout into the object through the type-tree-tolerant reader (the layout's
// own type tree and bytes), then checks its consistency.
template<class Layout, class T>
void ReadOld(Layout& layout, T& object)
{
    storedobject::ReadLayoutInto(layout, object);
    if (::testing::Test::HasFatalFailure())
        return;
    object.CheckConsistency();
}
