// The 2D physics module's binding table and its cache of managed classes.
#include "Physics2D/Physics2DBindingSupport.h"
#include "Physics2D/Physics2DScriptingClasses.h"
#include "Physics2DModuleBindings.gen.h"

#include "Foundation/Tests/LogEntryRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
// The table holds the Physics2D class first, then the rigid body, the colliders, the joints, the
// material, the constant force and the effectors, each class's names together: 367 names, then the
// null end.
TEST(Physics2DBindingTable, HoldsItsClassesInOrderAndEndsAtItsNullName)
{
    size_t count = 0;
    std::vector<std::string> classes;
    std::set<std::string> names;
    while (kPhysics2DBindingNames[count] != nullptr)
    {
        const std::string name = kPhysics2DBindingNames[count];
        ASSERT_EQ(name.rfind("QorvaEngine.", 0), 0u) << name;
        const size_t colons = name.find("::");
        ASSERT_NE(colons, std::string::npos) << name;
        const std::string cls = name.substr(12, colons - 12);
        if (classes.empty() || classes.back() != cls)
            classes.push_back(cls);
        EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
        EXPECT_NE(kPhysics2DBindingFunctions[count], nullptr) << name;
        ++count;
    }
    EXPECT_EQ(count, 367u);
    EXPECT_STREQ(kPhysics2DBindingNames[0], "QorvaEngine.Physics2D::get_velocityIterations");
    ASSERT_GT(count, 0u);
    EXPECT_STREQ(kPhysics2DBindingNames[count - 1], "QorvaEngine.SurfaceEffector2D::set_useBounce");
    const std::vector<std::string> expected = {
        "Physics2D",       "Rigidbody2D",       "Collider2D",      "BoxCollider2D",      "CircleCollider2D",  "EdgeCollider2D",  "PolygonCollider2D",
        "Joint2D",         "AnchoredJoint2D",   "SpringJoint2D",   "DistanceJoint2D",    "HingeJoint2D",      "SliderJoint2D",   "WheelJoint2D",
        "FixedJoint2D",    "FrictionJoint2D",   "TargetJoint2D",   "RelativeJoint2D",    "PhysicsMaterial2D", "ConstantForce2D", "Effector2D",
        "AreaEffector2D",  "BuoyancyEffector2D", "PointEffector2D", "PlatformEffector2D", "SurfaceEffector2D"};
    EXPECT_EQ(classes, expected);
    // A few names the table must carry exactly.
    for (const char* name : {"QorvaEngine.Joint2D::set_connectedBody", "QorvaEngine.HingeJoint2D::INTERNAL_CALL_GetMotorTorque",
                             "QorvaEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce", "QorvaEngine.Effector2D::get_colliderMask",
                             "QorvaEngine.PolygonCollider2D::INTERNAL_CALL_CreatePrimitive", "QorvaEngine.Collider2D::INTERNAL_CALL_Raycast"})
        EXPECT_EQ(names.count(name), 1u) << name;
}

int MissingTypeMessages(LogEntryRecorder& log)
{
    int count = 0;
    for (const auto& [message, type] : log.Entries())
        count += message == "Unable to find type [QorvaEngine.dll]QorvaEngine.Collision2D" ? 1 : 0;
    return count;
}

// The cache is made on first use and kept; filling it again looks every class up again; cleared,
// it is gone until the next use makes it again. Without a loaded engine assembly every class is
// missing and each fill says so once.
TEST(Physics2DScriptingClassCache, IsMadeOnFirstUseRefilledAndMadeAgainAfterBeingCleared)
{
    ClearPhysics2DScriptingClasses();
    EXPECT_FALSE(HasPhysics2DScriptingClasses());
    LogEntryRecorder log;
    FillPhysics2DScriptingClasses();  // nothing to fill while the cache is absent
    EXPECT_EQ(MissingTypeMessages(log), 0);
    Physics2DScriptingClasses& first = GetPhysics2DScriptingClasses();
    EXPECT_TRUE(HasPhysics2DScriptingClasses());
    EXPECT_EQ(first.collision2D, nullptr);
    EXPECT_EQ(first.raycastHit2D, nullptr);
    EXPECT_EQ(GetRaycastHit2DScriptingClass(), nullptr);
    EXPECT_EQ(&GetPhysics2DScriptingClasses(), &first);
    EXPECT_EQ(MissingTypeMessages(log), 1);
    FillPhysics2DScriptingClasses();
    EXPECT_EQ(MissingTypeMessages(log), 2);
    ClearPhysics2DScriptingClasses();
    EXPECT_FALSE(HasPhysics2DScriptingClasses());
    GetPhysics2DScriptingClasses();
    EXPECT_EQ(MissingTypeMessages(log), 3);
    ClearPhysics2DScriptingClasses();
}
}  // namespace
