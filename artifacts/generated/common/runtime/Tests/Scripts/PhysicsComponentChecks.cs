using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the colliders', ConstantForce's and PhysicMaterial's bindings; one answer a line.
public static partial class BindingChecks
{
    static string V(Vector3 v) { return F2(v.x) + " " + F2(v.y) + " " + F2(v.z); }

    public static string PhysicsComponentMembers()
    {
        var sb = new StringBuilder();
        var boxObject = new GameObject("Box");
        BoxCollider box = boxObject.AddComponent<BoxCollider>();
        box.size = new Vector3(2, 4, 6);
        box.center = new Vector3(0, 1, 0);
        sb.Append("box ").Append(V(box.size)).Append(' ').Append(V(box.center)).Append(' ').Append(V(box.bounds.extents)).Append(' ')
          .Append(box.attachedRigidbody == null).Append(' ').Append(box.enabled).Append(' ').Append(box.isTrigger).Append('\n');

        // The ray against this collider alone: the hit names this very managed collider.
        RaycastHit hit;
        bool struck = box.Raycast(new Ray(new Vector3(0, 10, 0), new Vector3(0, -1, 0)), out hit, 100);
        bool missed = box.Raycast(new Ray(new Vector3(5, 10, 0), new Vector3(0, -1, 0)), out hit, 100);
        bool shortRay = box.Raycast(new Ray(new Vector3(0, 10, 0), new Vector3(0, -1, 0)), out hit, 1);
        box.Raycast(new Ray(new Vector3(0, 10, 0), new Vector3(0, -1, 0)), out hit, 100);
        sb.Append("ray ").Append(struck).Append(' ').Append(ReferenceEquals(hit.collider, box)).Append(' ').Append(F2(hit.distance)).Append(' ')
          .Append(F2(hit.normal.y)).Append(' ').Append(missed).Append(' ').Append(shortRay).Append('\n');
        sb.Append("closest ").Append(V(box.ClosestPointOnBounds(new Vector3(10, 0, 0)))).Append('\n');

        var sphereObject = new GameObject("Sphere");
        SphereCollider sphere = sphereObject.AddComponent<SphereCollider>();
        sphere.radius = 1.5f;
        sphere.center = new Vector3(0, 0.5f, 0);
        CapsuleCollider capsule = sphereObject.AddComponent<CapsuleCollider>();
        capsule.radius = 0.25f;
        capsule.height = 3;
        capsule.direction = 2;
        sb.Append("primitives ").Append(F2(sphere.radius)).Append(' ').Append(F2(sphere.center.y)).Append(' ').Append(F2(capsule.radius))
          .Append(' ').Append(F2(capsule.height)).Append(' ').Append(capsule.direction).Append('\n');

        // Setting a ConstantForce's vectors only stores them.
        var pushed = new GameObject("Pushed");
        Rigidbody body = pushed.AddComponent<Rigidbody>();
        ConstantForce force = pushed.AddComponent<ConstantForce>();
        force.force = new Vector3(1, 2, 3);
        force.relativeForce = new Vector3(4, 5, 6);
        force.torque = new Vector3(7, 8, 9);
        force.relativeTorque = new Vector3(10, 11, 12);
        sb.Append("force ").Append(V(force.force)).Append(' ').Append(V(force.relativeForce)).Append(' ').Append(V(force.torque)).Append(' ')
          .Append(V(force.relativeTorque)).Append(' ').Append(F2(body.mass)).Append('\n');

        // A material made from script; its combine numbering converted both ways.
        var bump = new PhysicMaterial("Bump");
        sb.Append("material ").Append(bump.name).Append(' ').Append(F2(bump.dynamicFriction)).Append(' ').Append(F2(bump.staticFriction))
          .Append(' ').Append(F2(bump.bounciness)).Append(' ').Append(bump.frictionCombine).Append(' ');
        bump.frictionCombine = PhysicMaterialCombine.Multiply;
        bump.bounceCombine = (PhysicMaterialCombine)7;
        bump.dynamicFriction2 = 5;
        sb.Append(bump.frictionCombine).Append(' ').Append((int)bump.bounceCombine).Append(' ').Append(F2(bump.dynamicFriction2)).Append('\n');

        // Reading `material` of a shared material gives the collider its own copy, the same at the
        // second read; the shared material is untouched.
        box.sharedMaterial = bump;
        PhysicMaterial first = box.material;
        PhysicMaterial second = box.material;
        sb.Append("instanced ").Append(ReferenceEquals(first, bump)).Append(' ').Append(ReferenceEquals(first, second)).Append(' ')
          .Append(ReferenceEquals(box.sharedMaterial, first)).Append(' ').Append(F2(first.dynamicFriction)).Append('\n');

        var meshObject = new GameObject("Mesh");
        MeshCollider meshCollider = meshObject.AddComponent<MeshCollider>();
        meshCollider.convex = true;
        sb.Append("mesh ").Append(meshCollider.convex).Append(' ').Append(meshCollider.sharedMesh == null).Append('\n');

        box.isTrigger = true;
        box.enabled = false;
        sb.Append("switches ").Append(box.isTrigger).Append(' ').Append(box.enabled).Append(' ')
          .Append(box.Raycast(new Ray(new Vector3(0, 10, 0), new Vector3(0, -1, 0)), out hit, 100)).Append('\n');

        Object.DestroyImmediate(force);
        string raised = "none";
        try
        {
            raised = V(force.force);
        }
        catch (NullReferenceException)
        {
            raised = "NullReferenceException";
        }
        sb.Append("destroyed ").Append(raised).Append('\n');
        Object.DestroyImmediate(boxObject);
        Object.DestroyImmediate(sphereObject);
        Object.DestroyImmediate(pushed);
        Object.DestroyImmediate(meshObject);
        Object.DestroyImmediate(first);
        Object.DestroyImmediate(bump);
        return sb.ToString();
    }
}

// Checks of Rigidbody's bindings; one answer a line.
public static partial class BindingChecks
{
    public static string RigidbodyMembers()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Body");
        go.transform.position = new Vector3(0, 20, 0);
        Rigidbody body = go.AddComponent<Rigidbody>();
        BoxCollider own = go.AddComponent<BoxCollider>();
        body.mass = 2;
        body.drag = 0.5f;
        body.angularDrag = 0.25f;
        body.useGravity = false;
        sb.Append("settings ").Append(F2(body.mass)).Append(' ').Append(F2(body.drag)).Append(' ').Append(F2(body.angularDrag)).Append(' ')
          .Append(body.useGravity).Append(' ').Append(body.isKinematic).Append(' ').Append(body.detectCollisions).Append(' ')
          .Append(body.useConeFriction).Append(' ').Append(F2(body.sleepVelocity)).Append(' ').Append(F2(body.sleepAngularVelocity)).Append('\n');

        // An impulse of 4 on a body of mass 2 is a velocity of 2; a velocity change adds itself.
        body.AddForce(new Vector3(4, 0, 0), ForceMode.Impulse);
        body.AddForce(new Vector3(0, 0, 1), ForceMode.VelocityChange);
        sb.Append("forces ").Append(V(body.velocity)).Append('\n');
        body.velocity = new Vector3(0, 3, 0);
        body.angularVelocity = new Vector3(0, 0, 1);
        sb.Append("motion ").Append(V(body.velocity)).Append(' ').Append(V(body.angularVelocity)).Append(' ')
          .Append(V(body.GetPointVelocity(new Vector3(1, 20, 0)))).Append('\n');

        body.constraints = RigidbodyConstraints.FreezeRotation;
        body.interpolation = RigidbodyInterpolation.Interpolate;
        body.collisionDetectionMode = CollisionDetectionMode.Continuous;
        body.centerOfMass = new Vector3(0, 0.25f, 0);
        sb.Append("modes ").Append((int)body.constraints).Append(' ').Append(body.freezeRotation).Append(' ').Append(body.interpolation).Append(' ')
          .Append(body.collisionDetectionMode).Append(' ').Append(V(body.centerOfMass)).Append(' ').Append(V(body.worldCenterOfMass)).Append('\n');
        body.ResetCenterOfMass();
        sb.Append("reset ").Append(V(body.centerOfMass)).Append(' ').Append(V(body.position)).Append(' ')
          .Append(ReferenceEquals(own.attachedRigidbody, body)).Append('\n');

        // The body's sweep meets the box below it; a zero direction runs nothing.
        var floor = new GameObject("Floor");
        floor.AddComponent<BoxCollider>();
        floor.transform.position = new Vector3(0, 10, 0);
        RaycastHit hit;
        bool swept = body.SweepTest(new Vector3(0, -1, 0), out hit, 100);
        sb.Append("sweep ").Append(swept).Append(' ').Append(swept ? hit.collider.name : "none").Append(' ').Append(F2(hit.distance)).Append(' ')
          .Append(body.SweepTestAll(new Vector3(0, -1, 0), 100).Length).Append(' ').Append(body.SweepTest(Vector3.zero, out hit, 100)).Append(' ')
          .Append(body.SweepTestAll(Vector3.zero, 100).Length).Append('\n');

        // A body added from script after its object's collider takes the collider onto itself.
        var late = new GameObject("Late");
        BoxCollider lateBox = late.AddComponent<BoxCollider>();
        Rigidbody lateBody = late.AddComponent<Rigidbody>();
        sb.Append("late ").Append(ReferenceEquals(lateBox.attachedRigidbody, lateBody)).Append('\n');
        Object.DestroyImmediate(late);

        body.Sleep();
        bool asleep = body.IsSleeping();
        body.WakeUp();
        sb.Append("sleep ").Append(asleep).Append(' ').Append(body.IsSleeping()).Append('\n');

        // A destroyed body: a zero-direction sweep answers false before the null test; others raise.
        Object.DestroyImmediate(body);
        string zero = body.SweepTest(Vector3.zero, out hit, 10).ToString();
        string raised = "none";
        try
        {
            raised = F2(body.mass);
        }
        catch (NullReferenceException)
        {
            raised = "NullReferenceException";
        }
        sb.Append("destroyed ").Append(zero).Append(' ').Append(raised).Append('\n');
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(floor);
        return sb.ToString();
    }
}
