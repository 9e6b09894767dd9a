using System;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the cloth's bindings; one answer a line. The hosted test puts a physics manager in place.
public static partial class BindingChecks
{
    static string C2(float v) { return v.ToString("0.00", CultureInfo.InvariantCulture); }

    // A 3 × 3 grid of vertices (spacing 0.5, facing +z) on a skinned renderer, with a cloth.
    static Cloth ClothOnGrid(string name)
    {
        var go = new GameObject(name);
        SkinnedMeshRenderer skin = go.AddComponent<SkinnedMeshRenderer>();
        var mesh = new Mesh();
        var vertices = new Vector3[9];
        for (int i = 0; i < 9; ++i)
            vertices[i] = new Vector3((i % 3) * 0.5f, -(i / 3) * 0.5f, 0f);
        mesh.vertices = vertices;
        mesh.triangles = new int[] { 0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8 };
        skin.sharedMesh = mesh;
        return go.AddComponent<Cloth>();
    }

    public static string ClothMembers()
    {
        var sb = new StringBuilder();
        sb.Append("sizes ").Append(Marshal.SizeOf(typeof(ClothSkinningCoefficient))).Append(' ')
          .Append(Marshal.OffsetOf(typeof(ClothSkinningCoefficient), "collisionSphereDistance").ToInt32()).Append('\n');

        Cloth cloth = ClothOnGrid("ClothGrid");
        sb.Append("defaults ").Append(C2(cloth.sleepThreshold)).Append(' ').Append(C2(cloth.bendingStiffness)).Append(' ')
          .Append(C2(cloth.stretchingStiffness)).Append(' ').Append(C2(cloth.damping)).Append(' ').Append(cloth.useGravity).Append(' ')
          .Append(cloth.selfCollision).Append(' ').Append(cloth.enabled).Append(' ').Append(C2(cloth.friction)).Append(' ')
          .Append(C2(cloth.collisionMassScale)).Append(' ').Append(C2(cloth.useContinuousCollision)).Append(' ')
          .Append(cloth.enableContinuousCollision).Append(' ').Append(C2(cloth.useVirtualParticles)).Append(' ').Append(cloth.enableTethers)
          .Append(' ').Append(C2(cloth.worldVelocityScale)).Append(' ').Append(C2(cloth.worldAccelerationScale)).Append(' ')
          .Append(C2(cloth.clothSolverFrequency)).Append('\n');

        Vector3[] vertices = cloth.vertices;
        Vector3[] normals = cloth.normals;
        ClothSkinningCoefficient[] coefficients = cloth.coefficients;
        sb.Append("particles ").Append(vertices.Length).Append(' ').Append(C2(vertices[4].x)).Append(' ').Append(C2(vertices[4].y))
          .Append(' ').Append(normals.Length).Append(' ').Append(C2(Mathf.Abs(normals[4].z))).Append(' ').Append(coefficients.Length)
          .Append(' ').Append(coefficients[0].maxDistance == float.MaxValue).Append(' ').Append(coefficients[0].collisionSphereDistance == float.MaxValue)
          .Append('\n');

        // Ranges: clamped and stored; the float switches.
        cloth.stretchingStiffness = 0f;
        float s0 = cloth.stretchingStiffness;
        cloth.stretchingStiffness = 1.5f;
        cloth.clothSolverFrequency = 0.5f;
        cloth.useVirtualParticles = 0.5f;
        float virtualOn = cloth.useVirtualParticles;
        cloth.useContinuousCollision = float.NaN;
        float sweptNaN = cloth.useContinuousCollision;
        cloth.useContinuousCollision = 0f;
        cloth.externalAcceleration = new Vector3(1f, 2f, 3f);
        cloth.randomAcceleration = new Vector3(0f, 0f, 4f);
        cloth.selfCollision = true;
        sb.Append("set ").Append(C2(s0)).Append(' ').Append(C2(cloth.stretchingStiffness)).Append(' ').Append(C2(cloth.clothSolverFrequency))
          .Append(' ').Append(C2(virtualOn)).Append(' ').Append(C2(sweptNaN)).Append(' ').Append(C2(cloth.useContinuousCollision)).Append(' ')
          .Append(cloth.enableContinuousCollision).Append(' ').Append(C2(cloth.externalAcceleration.y)).Append(' ')
          .Append(C2(cloth.randomAcceleration.z)).Append(' ').Append(cloth.selfCollision).Append('\n');

        // Coefficients: one too many is refused and nothing changes; the right number is copied.
        var tooMany = new ClothSkinningCoefficient[10];
        cloth.coefficients = tooMany;
        float kept = cloth.coefficients[0].maxDistance;
        var fixedTop = cloth.coefficients;
        for (int i = 0; i < fixedTop.Length; ++i)
        {
            fixedTop[i].maxDistance = i < 3 ? 0f : 0.25f;
            fixedTop[i].collisionSphereDistance = 0.1f;
        }
        cloth.coefficients = fixedTop;
        ClothSkinningCoefficient[] back = cloth.coefficients;
        cloth.coefficients = null;
        sb.Append("coefficients ").Append(kept == float.MaxValue).Append(' ').Append(C2(back[1].maxDistance)).Append(' ')
          .Append(C2(back[5].maxDistance)).Append(' ').Append(C2(back[5].collisionSphereDistance)).Append(' ').Append(cloth.coefficients.Length)
          .Append('\n');

        // Colliders: a pair whose second collider is destroyed keeps only the first; null arrays raise.
        SphereCollider a = new GameObject("BallA").AddComponent<SphereCollider>();
        SphereCollider b = new GameObject("BallB").AddComponent<SphereCollider>();
        Object.DestroyImmediate(b.gameObject);
        cloth.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(a, b), new ClothSphereColliderPair(a) };
        ClothSphereColliderPair[] pairs = cloth.sphereColliders;
        CapsuleCollider capsule = new GameObject("Stick").AddComponent<CapsuleCollider>();
        cloth.capsuleColliders = new CapsuleCollider[] { capsule, null };
        CapsuleCollider[] capsules = cloth.capsuleColliders;
        sb.Append("colliders ").Append(pairs.Length).Append(' ').Append(pairs[0].first == a).Append(' ').Append((object)pairs[0].second == null)
          .Append(' ').Append(pairs[1].first == a).Append(' ').Append((object)pairs[1].second == null).Append(' ').Append(capsules.Length)
          .Append(' ').Append(capsules[0] == capsule).Append(' ').Append((object)capsules[1] == null).Append(" | ")
          .Append(Outcome(() => cloth.capsuleColliders = null)).Append(" | ").Append(Outcome(() => cloth.sphereColliders = null)).Append(" | ")
          .Append(cloth.sphereColliders.Length).Append(' ').Append(cloth.capsuleColliders.Length).Append('\n');

        // Fading out over no time leaves it enabled until its late update; clearing the motion is quiet.
        cloth.SetEnabledFading(false, 0f);
        cloth.ClearTransformMotion();
        bool stillOn = cloth.enabled;
        cloth.enabled = false;
        sb.Append("fade ").Append(stillOn).Append(' ').Append(cloth.enabled).Append('\n');

        Cloth gone = ClothOnGrid("ClothGone");
        Object.DestroyImmediate(gone.gameObject);
        sb.Append("destroyed ").Append(Outcome(() => { var d = gone.damping; }).Split(':')[0]).Append(' ').Append(gone.selfCollision).Append('\n');
        Object.DestroyImmediate(cloth.gameObject);
        Object.DestroyImmediate(a.gameObject);
        Object.DestroyImmediate(capsule.gameObject);
        return sb.ToString();
    }
}

public static partial class BindingChecks
{
    // The internal calls the engine assembly declares for the physics module's classes, one
    // "Class::member" a line, sorted (nested and generic types by their full names).
    public static string PhysicsModuleInternalCalls()
    {
        string[] classes = { "Physics", "ContactPoint", "Rigidbody", "Joint", "HingeJoint", "SpringJoint", "CharacterJoint", "ConfigurableJoint",
                             "ConstantForce", "Collider", "BoxCollider", "SphereCollider", "MeshCollider", "CapsuleCollider", "WheelCollider",
                             "RaycastHit", "PhysicMaterial", "CharacterController", "Cloth" };
        var names = new System.Collections.Generic.List<string>();
        const System.Reflection.BindingFlags all = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                                                   System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance |
                                                   System.Reflection.BindingFlags.DeclaredOnly;
        System.Reflection.Assembly engine = typeof(QorvaEngine.Object).Assembly;
        foreach (string name in classes)
        {
            Type type = engine.GetType("QorvaEngine." + name);
            if (type == null)
            {
                names.Add("missing class " + name);
                continue;
            }
            var members = new System.Collections.Generic.List<System.Reflection.MethodBase>();
            members.AddRange(type.GetMethods(all));
            members.AddRange(type.GetConstructors(all));
            foreach (System.Reflection.MethodBase method in members)
                if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                    names.Add(type.FullName + "::" + method.Name);
        }
        names.Sort(StringComparer.Ordinal);
        return string.Join("\n", names.ToArray());
    }
}
