// The 2D test game's parts (DemoQueries2DPartsScene.h) built on Box2D directly: the lines the parts
// script logs, with every geometric answer (bounds, the collider's ray, the overlap points, the
// hexagon's corners, the joints' anchors and live readings) from Box2D's own shapes, bodies and
// joints, and every stored or clamped value as the scripting interface lays it down.
#include "DemoQueries2DPartsScene.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace demoqueries2dparts;

namespace
{
std::string N(float v)
{
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", (double)v);
    return text;
}
std::string V(const b2Vec2& v) { return N(v.x) + " " + N(v.y); }
std::string B(bool b) { return b ? "true" : "false"; }
void Line(const std::string& text) { std::printf("DemoQueries2DParts: %s\n", text.c_str()); }

// The world box of a fixture's children, as centre and extents (x and y).
std::string Bounds(const b2Shape& shape, const b2Transform& xf)
{
    b2AABB box;
    shape.ComputeAABB(&box, xf, 0);
    for (int child = 1; child < shape.GetChildCount(); ++child)
    {
        b2AABB more;
        shape.ComputeAABB(&more, xf, child);
        box.Combine(more);
    }
    return V(box.GetCenter()) + " " + V(box.GetExtents());
}

std::string Points(const std::vector<b2Vec2>& points)
{
    std::string line = std::to_string(points.size());
    for (const b2Vec2& p : points)
        line += " " + V(p);
    return line;
}

const char* const kNegativePath = "does_not_exist;_negative_path_index_is_invalid.";

struct ClosestRay : b2RayCastCallback
{
    const b2Fixture* skipped = nullptr;
    b2Fixture* fixture = nullptr;
    b2Vec2 point, normal;
    float fraction = 1.0f;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float t) override
    {
        if (f == skipped)
            return -1.0f;
        fixture = f;
        point = p;
        normal = n;
        fraction = t;
        return t;
    }
};

void Colliders(b2World& world)
{
    b2BodyDef boxDef;
    boxDef.type = b2_dynamicBody;
    boxDef.position.Set(kBoxAt[0], kBoxAt[1]);
    b2Body* boxBody = world.CreateBody(&boxDef);
    b2PolygonShape box;
    box.SetAsBox(0.5f * kBoxSize[0], 0.5f * kBoxSize[1], b2Vec2(kBoxOffset[0], kBoxOffset[1]), 0.0f);
    box.m_radius = b2_polygonRadius;
    b2FixtureDef boxFixture;
    boxFixture.shape = &box;
    boxFixture.density = 1.0f;
    b2Fixture* boxOwn = boxBody->CreateFixture(&boxFixture);
    // A new collider's density is 1; the box's body is its own rigid body.
    Line("box " + N(kBoxSize[0]) + " " + N(kBoxSize[1]) + " " + N(kBoxOffset[0]) + " " + N(kBoxOffset[1]) + " density 1 shapes 1 error 0 body Part_Box bounds " +
         Bounds(box, boxBody->GetTransform()));

    // Sizes are raised to 0.0001 each, a radius clamped to [0.0001, 1e6].
    const b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2CircleShape circle;
    circle.m_p.Set(kCircleAt[0], kCircleAt[1]);
    circle.m_radius = kCircleRadius;
    b2FixtureDef circleFixture;
    circleFixture.shape = &circle;
    ground->CreateFixture(&circleFixture);
    Line("circle 0.0001 0.0001 0.0001 " + N(kCircleRadius) + " body none bounds " + Bounds(circle, ground->GetTransform()));

    // The ray starts at the box's offset point in the world and skips the box itself.
    const b2Vec2 start = boxBody->GetWorldPoint(b2Vec2(kBoxOffset[0], kBoxOffset[1]));
    ClosestRay ray;
    ray.skipped = boxOwn;
    world.RayCast(&ray, start, start + b2Vec2(kRayDistance, 0.0f));
    std::string hit = "0";
    if (ray.fixture != nullptr)
        hit = "1 Part_Circle " + V(ray.point) + " " + V(ray.normal) + " " + N(ray.fraction * kRayDistance) + " " + N(ray.fraction);
    Line("colliderray " + hit + " masked 0 empty 0");

    // Nothing has stepped, so nothing touches yet.
    Line("settings trigger true effector true material Parts_Material none touching " + B(boxOwn->TestPoint(b2Vec2(61.4f, 60.4f))) + " " +
         B(boxOwn->TestPoint(b2Vec2(62.0f, 60.0f))) + " false false false");

    // A one-point array is refused; Reset gives the two default points and rebuilds nothing.
    Line("edge set 3 2 3 0 0 1 0 2 1 one 3 0 0 1 0 2 1 reset 2 -0.5 0 0.5 0");

    // Point i of the primitive at angle i 2 pi / sides: (sin scale.x + offset.x, cos scale.y + offset.y).
    std::vector<b2Vec2> hexagon;
    for (int i = 0; i < kHexagonSides; ++i)
    {
        const float theta = (float)i * (6.2831855f / (float)kHexagonSides);
        hexagon.push_back(b2Vec2(kHexagonOffset[0] + kHexagonScale[0] * std::sin(theta), kHexagonOffset[1] + kHexagonScale[1] * std::cos(theta)));
    }
    b2PolygonShape piece;
    std::vector<b2Vec2> placed;
    for (const b2Vec2& p : hexagon)
        placed.push_back(p + b2Vec2(kPolygonAt[0], kPolygonAt[1]));
    piece.Set(placed.data(), (int)placed.size());
    piece.m_radius = b2_polygonRadius;
    b2Transform identity;
    identity.SetIdentity();
    Line("polygon refused 1 4 hexagon 1 6 shapes 1 " + Points(hexagon) + " bounds " + Bounds(piece, identity));

    // The two paths are disjoint convex outlines: one piece each.
    Line(std::string("paths ArgumentException:Path_1_does_not_exist. ArgumentException:Path_-1_") + kNegativePath + " ArgumentException:Path_-2_" +
         kNegativePath + " set3 1 6 grown 2 0 6 two 2 10 shapes 2 4 3 0 3 1 4 1 4 0 count " +
         "ArgumentException:Path_count_-1_is_invalid;_a_polygon_cannot_have_a_negative_number_of_paths. points 1 3 shapes 1");
    Line("destroyed NullReferenceException NullReferenceException nullarray 0");
}

void Joints(b2World& world)
{
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.gravityScale = 0.0f;
    def.position.Set(kHingeBodyAt[0], kHingeBodyAt[1]);
    b2Body* own = world.CreateBody(&def);
    def.position.Set(kAnchorBodyAt[0], kAnchorBodyAt[1]);
    b2Body* other = world.CreateBody(&def);
    // Auto-configured on the ground, the connected anchor is the own anchor's world position; on a
    // body, that position in the body's space.
    const b2Vec2 atCentre = own->GetWorldPoint(b2Vec2(0, 0)), atAnchor = own->GetWorldPoint(b2Vec2(kHingeAnchor[0], kHingeAnchor[1]));
    Line("hinge ground " + V(atCentre) + " true none anchor " + N(kHingeAnchor[0]) + " " + N(kHingeAnchor[1]) + " " + V(atAnchor) +
         " connected Part_Anchor_Body " + V(other->GetLocalPoint(atAnchor)));

    b2RevoluteJointDef hinge;
    hinge.Initialize(own, other, atAnchor);
    hinge.enableMotor = true;
    hinge.motorSpeed = 90.0f * b2_pi / 180.0f;
    hinge.maxMotorTorque = 50.0f;
    hinge.enableLimit = true;
    hinge.lowerAngle = -30.0f * b2_pi / 180.0f;
    hinge.upperAngle = 45.0f * b2_pi / 180.0f;
    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&hinge));
    // Before any step nothing is at a limit; readings with a time step below 0.0001 are 0.
    Line("hingemotor true 90 50 limits true -30 45 state 0 angles " + N(joint->GetReferenceAngle() * 180.0f / b2_pi) + " " +
         N(joint->GetJointAngle() * 180.0f / b2_pi) + " " + N(joint->GetJointSpeed() * 180.0f / b2_pi) + " torque 0 reaction 0 0 0");
    world.DestroyJoint(joint);
    // A negative break force is stored as 0.
    Line("hingebreak 0 Infinity 100 collide true");
    Line("hingeground none " + V(atAnchor));
    // A spring starts without an auto-configured connected anchor; distance [0.005, 1e6], damping [0, 1], frequency [0, 1e6].
    Line("spring false true 0.005 1 0");
    Line("distance false true 1000000");
    // A wheel without a connected body has no Box2D joint: its readings are 0.
    Line("wheel 0.5 3 45 motor true 0 0 0");

    b2MotorJointDef motor;
    motor.Initialize(own, other);
    b2MotorJoint* relative = static_cast<b2MotorJoint*>(world.CreateJoint(&motor));
    relative->SetLinearOffset(b2Vec2(1, 2));
    relative->SetAngularOffset(kRelativeAngularOffset * b2_pi / 180.0f);
    // Forces and torques [0, 1e6], the correction scale [0, 1]; a target joint takes no connected body.
    Line("others friction 0 1000000 target 1000000 none relative 1 " + V(relative->GetLinearOffset()) + " " +
         N(relative->GetAngularOffset() * 180.0f / b2_pi));
    Line("jointdestroyed NullReferenceException NullReferenceException");
}

void Effectors()
{
    // Angles within +-359.9999, magnitudes +-1e6, drags [0, 1e6], distance scale [0.0001, 1e6], arcs
    // [0, 360] and [0, 180], the force scale [0, 1]; enumerations stored as given.
    Line("area true true false 359.9999 1000000 0 2 mask true 5");
    Line("point 7 0.0001 1");
    Line("platform true 360 180 false");
    Line("pool 0 -359.9999 1.5 surface 1 -1000000 true");
    Line("constantforce 1 2 0 3 45");
    Line("effectordestroyed NullReferenceException");
}
}  // namespace

void PartsLines()
{
    b2World world(b2Vec2(0.0f, -9.81f));
    Colliders(world);
    Joints(world);
    Effectors();
}
