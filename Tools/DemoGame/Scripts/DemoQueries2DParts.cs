using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// Called once by the scripted body's script before the first step: builds a few 2D parts far from
// everything else (around (60, 60); the numbers are DemoQueries2DPartsScene.h's) from code and
// drives their colliders, joints, effectors and constant force through their scripting members,
// logging what each answers, one "DemoQueries2DParts:" line per answer. The bodies have no gravity
// and nothing near them, so the rest of the 2D game is left as it was.
public static class DemoQueries2DParts
{
    static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string V(Vector2 v) { return F(v.x) + " " + F(v.y); }
    static string B(bool b) { return b ? "true" : "false"; }
    static void Log(string what) { Debug.Log("DemoQueries2DParts: " + what); }

    // A component's game object name with spaces as underscores, "none" for null.
    static string Name(Component c) { return c == null ? "none" : c.gameObject.name.Replace(' ', '_'); }

    static string Points(Vector2[] points)
    {
        StringBuilder line = new StringBuilder(points.Length.ToString(CultureInfo.InvariantCulture));
        foreach (Vector2 p in points)
            line.Append(" ").Append(V(p));
        return line.ToString();
    }

    static string Bounds2D(Bounds b) { return F(b.center.x) + " " + F(b.center.y) + " " + F(b.extents.x) + " " + F(b.extents.y); }

    static GameObject Make(string name, float x, float y, bool body)
    {
        GameObject go = new GameObject(name);
        go.transform.position = new Vector3(x, y, 0);
        if (body)
            go.AddComponent<Rigidbody2D>().gravityScale = 0;
        return go;
    }

    static string Raised(Action action)
    {
        try
        {
            action();
        }
        catch (ArgumentException e)
        {
            return "ArgumentException:" + e.Message.Replace(' ', '_');
        }
        catch (NullReferenceException)
        {
            return "NullReferenceException";
        }
        return "nothing";
    }

    public static void Run()
    {
        Colliders();
        Joints();
        Effectors();
    }

    static GameObject s_Box;

    static void Colliders()
    {
        s_Box = Make("Part Box", 60, 60, true);
        BoxCollider2D box = s_Box.AddComponent<BoxCollider2D>();
        box.size = new Vector2(2, 1);
        box.offset = new Vector2(0.5f, 0);
        Log("box " + V(box.size) + " " + V(box.offset) + " density " + F(box.density) + " shapes " + box.shapeCount + " error " + box.errorState +
            " body " + Name(box.attachedRigidbody) + " bounds " + Bounds2D(box.bounds));
        box.size = new Vector2(0, -3);  // each component raised to 0.0001
        Vector2 raised = box.size;
        box.size = new Vector2(2, 1);

        CircleCollider2D circle = Make("Part Circle", 64, 60, false).AddComponent<CircleCollider2D>();
        circle.radius = -1;  // clamped to 0.0001
        float small = circle.radius;
        circle.radius = 0.75f;
        Log("circle " + V(raised) + " " + F(small) + " " + F(circle.radius) + " body " + Name(circle.attachedRigidbody) + " bounds " +
            Bounds2D(circle.bounds));

        // The ray from the box's offset point meets the circle; the box itself is skipped.
        RaycastHit2D[] hits = new RaycastHit2D[3];
        int count = box.Raycast(new Vector2(1, 0), hits, 10);
        string ray = count.ToString(CultureInfo.InvariantCulture);
        for (int i = 0; i < count; ++i)
            ray += " " + Name(hits[i].collider) + " " + V(hits[i].point) + " " + V(hits[i].normal) + " " + F(hits[i].distance) + " " + F(hits[i].fraction);
        Log("colliderray " + ray + " masked " + box.Raycast(new Vector2(1, 0), hits, 10, 0) + " empty " + box.Raycast(new Vector2(1, 0), new RaycastHit2D[0], 10));

        box.isTrigger = true;
        bool trigger = box.isTrigger;
        box.isTrigger = false;
        box.usedByEffector = true;
        bool used = box.usedByEffector;
        box.usedByEffector = false;
        PhysicsMaterial2D material = new PhysicsMaterial2D("Parts Material");
        box.sharedMaterial = material;
        string shared = box.sharedMaterial.name.Replace(' ', '_');
        box.sharedMaterial = null;
        Log("settings trigger " + B(trigger) + " effector " + B(used) + " material " + shared + " " + (box.sharedMaterial == null ? "none" : "kept") +
            " touching " + B(box.OverlapPoint(new Vector2(61.4f, 60.4f))) + " " + B(box.OverlapPoint(new Vector2(62, 60))) + " " +
            B(box.IsTouching(circle)) + " " + B(box.IsTouching(null)) + " " + B(box.IsTouchingLayers()));

        EdgeCollider2D edge = Make("Part Edge", 60, 56, false).AddComponent<EdgeCollider2D>();
        edge.points = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(2, 1) };
        string three = edge.pointCount + " " + edge.edgeCount + " " + Points(edge.points);
        edge.points = new Vector2[] { new Vector2(5, 5) };  // refused with an error
        string kept = Points(edge.points);
        edge.Reset();
        Log("edge set " + three + " one " + kept + " reset " + Points(edge.points));

        PolygonCollider2D polygon = Make("Part Polygon", 68, 60, false).AddComponent<PolygonCollider2D>();
        polygon.points = new Vector2[] { new Vector2(-1, -1), new Vector2(-1, 1), new Vector2(1, 1), new Vector2(1, -1) };
        polygon.CreatePrimitive(2);                       // refused: fewer than three sides
        polygon.CreatePrimitive(3, new Vector2(1, 0));    // refused: an axis scale of zero
        string refused = polygon.pathCount + " " + polygon.GetTotalPointCount();
        polygon.CreatePrimitive(6, new Vector2(1, 0.5f), new Vector2(0.25f, 0));
        Log("polygon refused " + refused + " hexagon " + polygon.pathCount + " " + polygon.GetTotalPointCount() + " shapes " +
            polygon.shapeCount + " " + Points(polygon.points) + " bounds " + Bounds2D(polygon.bounds));
        string missing = Raised(delegate { polygon.GetPath(1); });
        string negative = Raised(delegate { polygon.GetPath(-1); });
        string negativeSet = Raised(delegate { polygon.SetPath(-2, new Vector2[0]); });
        polygon.SetPath(3, new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1) });  // logs, stores nothing
        string afterSet = polygon.pathCount + " " + polygon.GetTotalPointCount();
        polygon.pathCount = 2;
        string grown = polygon.pathCount + " " + polygon.GetPath(1).Length + " " + polygon.GetTotalPointCount();
        polygon.SetPath(1, new Vector2[] { new Vector2(3, 0), new Vector2(3, 1), new Vector2(4, 1), new Vector2(4, 0) });
        string two = polygon.pathCount + " " + polygon.GetTotalPointCount() + " shapes " + polygon.shapeCount + " " + Points(polygon.GetPath(1));
        string negativeCount = Raised(delegate { polygon.pathCount = -1; });
        polygon.points = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1) };
        Log("paths " + missing + " " + negative + " " + negativeSet + " set3 " + afterSet + " grown " + grown + " two " + two + " count " + negativeCount +
            " points " + polygon.pathCount + " " + polygon.GetTotalPointCount() + " shapes " + polygon.shapeCount);

        QorvaEngine.Object.DestroyImmediate(circle);
        Log("destroyed " + Raised(delegate { circle.radius = 2; }) + " " + Raised(delegate { float r = circle.radius; }) + " nullarray " +
            box.Raycast(new Vector2(1, 0), null));
        QorvaEngine.Object.DestroyImmediate(material);
    }

    static void Joints()
    {
        GameObject own = Make("Part Hinge Body", 60, 64, true);
        Rigidbody2D other = Make("Part Anchor Body", 62, 64, true).GetComponent<Rigidbody2D>();
        HingeJoint2D hinge = own.AddComponent<HingeJoint2D>();
        string ground = V(hinge.connectedAnchor) + " " + B(hinge.autoConfigureConnectedAnchor) + " " + Name(hinge.connectedBody);
        hinge.anchor = new Vector2(0.5f, 0);
        string moved = V(hinge.anchor) + " " + V(hinge.connectedAnchor);
        hinge.connectedBody = other;
        Log("hinge ground " + ground + " anchor " + moved + " connected " + Name(hinge.connectedBody) + " " + V(hinge.connectedAnchor));

        JointMotor2D motor = new JointMotor2D();
        motor.motorSpeed = 90;
        motor.maxMotorTorque = 50;
        hinge.motor = motor;
        JointAngleLimits2D limits = new JointAngleLimits2D();
        limits.min = -30;
        limits.max = 45;
        hinge.limits = limits;
        Log("hingemotor " + B(hinge.useMotor) + " " + F(hinge.motor.motorSpeed) + " " + F(hinge.motor.maxMotorTorque) + " limits " + B(hinge.useLimits) + " " +
            F(hinge.limits.min) + " " + F(hinge.limits.max) + " state " + (int)hinge.limitState + " angles " + F(hinge.referenceAngle) + " " +
            F(hinge.jointAngle) + " " + F(hinge.jointSpeed) + " torque " + F(hinge.GetMotorTorque(0)) + " reaction " + V(hinge.GetReactionForce(0)) + " " +
            F(hinge.GetReactionTorque(0)));

        hinge.breakForce = -5;
        float broken = hinge.breakForce;
        hinge.breakForce = float.PositiveInfinity;
        hinge.breakTorque = 100;
        hinge.enableCollision = true;
        Log("hingebreak " + F(broken) + " " + F(hinge.breakForce) + " " + F(hinge.breakTorque) + " collide " + B(hinge.enableCollision));
        hinge.connectedBody = null;
        Log("hingeground " + Name(hinge.connectedBody) + " " + V(hinge.connectedAnchor));

        SpringJoint2D spring = own.AddComponent<SpringJoint2D>();
        string springStart = B(spring.autoConfigureConnectedAnchor) + " " + B(spring.autoConfigureDistance);
        spring.distance = 0;
        spring.dampingRatio = 2;
        spring.frequency = -1;
        Log("spring " + springStart + " " + F(spring.distance) + " " + F(spring.dampingRatio) + " " + F(spring.frequency));

        DistanceJoint2D distance = own.AddComponent<DistanceJoint2D>();
        distance.autoConfigureDistance = false;
        distance.maxDistanceOnly = true;
        distance.distance = 2e7f;
        Log("distance " + B(distance.autoConfigureDistance) + " " + B(distance.maxDistanceOnly) + " " + F(distance.distance));

        WheelJoint2D wheel = own.AddComponent<WheelJoint2D>();
        JointSuspension2D suspension = new JointSuspension2D();
        suspension.dampingRatio = 0.5f;
        suspension.frequency = 3;
        suspension.angle = 45;
        wheel.suspension = suspension;
        wheel.useMotor = true;
        Log("wheel " + F(wheel.suspension.dampingRatio) + " " + F(wheel.suspension.frequency) + " " + F(wheel.suspension.angle) + " motor " + B(wheel.useMotor) +
            " " + F(wheel.jointTranslation) + " " + F(wheel.jointSpeed) + " " + F(wheel.GetMotorTorque(0.02f)));

        FrictionJoint2D friction = own.AddComponent<FrictionJoint2D>();
        friction.maxForce = -1;
        friction.maxTorque = 2e6f;
        TargetJoint2D target = own.AddComponent<TargetJoint2D>();
        target.maxForce = 2e6f;
        target.connectedBody = other;  // refused with a warning
        RelativeJoint2D relative = own.AddComponent<RelativeJoint2D>();
        relative.correctionScale = 3;
        relative.autoConfigureOffset = false;
        relative.linearOffset = new Vector2(1, 2);
        relative.angularOffset = 30;
        Log("others friction " + F(friction.maxForce) + " " + F(friction.maxTorque) + " target " + F(target.maxForce) + " " + Name(target.connectedBody) +
            " relative " + F(relative.correctionScale) + " " + V(relative.linearOffset) + " " + F(relative.angularOffset));

        QorvaEngine.Object.DestroyImmediate(spring);
        Log("jointdestroyed " + Raised(delegate { spring.frequency = 1; }) + " " + Raised(delegate { spring.GetReactionForce(0.02f); }));
    }

    static void Effectors()
    {
        GameObject holder = Make("Part Effector", 60, 68, false);
        BoxCollider2D zone = holder.AddComponent<BoxCollider2D>();
        zone.isTrigger = true;
        zone.usedByEffector = true;
        AreaEffector2D area = holder.AddComponent<AreaEffector2D>();
        string designed = B(area.requiresCollider) + " " + B(area.designedForTrigger) + " " + B(area.designedForNonTrigger);
        area.forceAngle = 400;
        area.forceMagnitude = 2e6f;
        area.drag = -1;
        area.forceTarget = (EffectorSelection2D)2;  // stored as given
        area.useColliderMask = true;
        area.colliderMask = 5;
        Log("area " + designed + " " + F(area.forceAngle) + " " + F(area.forceMagnitude) + " " + F(area.drag) + " " + (int)area.forceTarget + " mask " +
            B(area.useColliderMask) + " " + area.colliderMask);

        PointEffector2D point = Make("Part Point", 64, 68, false).AddComponent<PointEffector2D>();
        point.forceMode = (EffectorForceMode2D)7;
        point.distanceScale = 0;
        point.forceSource = EffectorSelection2D.Collider;
        Log("point " + (int)point.forceMode + " " + F(point.distanceScale) + " " + (int)point.forceSource);

        PlatformEffector2D platform = Make("Part Platform", 68, 68, false).AddComponent<PlatformEffector2D>();
        platform.surfaceArc = 400;
        platform.sideArc = 200;
        platform.useOneWay = false;
        Log("platform " + B(platform.designedForNonTrigger) + " " + F(platform.surfaceArc) + " " + F(platform.sideArc) + " " + B(platform.useOneWay));

        BuoyancyEffector2D pool = Make("Part Pool", 72, 68, false).AddComponent<BuoyancyEffector2D>();
        pool.density = -3;
        pool.flowAngle = -400;
        pool.surfaceLevel = 1.5f;
        SurfaceEffector2D surface = Make("Part Surface", 76, 68, false).AddComponent<SurfaceEffector2D>();
        surface.forceScale = 2;
        surface.speed = -2e6f;
        surface.useBounce = true;
        Log("pool " + F(pool.density) + " " + F(pool.flowAngle) + " " + F(pool.surfaceLevel) + " surface " + F(surface.forceScale) + " " + F(surface.speed) +
            " " + B(surface.useBounce));

        ConstantForce2D push = s_Box.AddComponent<ConstantForce2D>();
        push.force = new Vector2(1, 2);
        push.relativeForce = new Vector2(0, 3);
        push.torque = 45;
        Log("constantforce " + V(push.force) + " " + V(push.relativeForce) + " " + F(push.torque));
        QorvaEngine.Object.DestroyImmediate(area);
        Log("effectordestroyed " + Raised(delegate { float m = area.forceMagnitude; }));
    }
}
