using System;
using System.Collections.Generic;
using System.Reflection;
using QorvaEngine;

// The demo's "-physics-edges" run: every writable property of the physics components a script can
// add (bodies, colliders, joints, a character controller, a wheel, a constant force, a physic
// material) is given edge values (NaN, infinities, huge and negative numbers, zero rotations,
// enums out of range), the bodies' forces and moves NaN and huge ones, objects the living ones use
// are destroyed and gravity is NaN; the world then steps with what is left, one fixed step a frame,
// and the objects go after 60 steps.
public class DemoPhysicsEdgeProbe : MonoBehaviour
{
    int m_Steps;
    readonly List<GameObject> m_Made = new List<GameObject>();
    int m_Sets, m_Refused;

    static readonly float[] Floats = { 0f, -1f, 1e30f, -1e30f, float.PositiveInfinity, float.NegativeInfinity, float.NaN };
    static readonly int[] Ints = { -1, int.MinValue, int.MaxValue, 999 };

    GameObject Made(string name, Vector3 at)
    {
        var go = new GameObject(name);
        go.transform.position = at;
        m_Made.Add(go);
        return go;
    }

    static IEnumerable<object> EdgeValues(Type type)
    {
        if (type == typeof(float))
            foreach (float f in Floats)
                yield return f;
        else if (type == typeof(int))
            foreach (int i in Ints)
                yield return i;
        else if (type == typeof(bool))
        {
            yield return true;
            yield return false;
        }
        else if (type == typeof(Vector3))
        {
            foreach (float f in Floats)
                yield return new Vector3(f, -f, f);
        }
        else if (type == typeof(Quaternion))
        {
            yield return new Quaternion(0f, 0f, 0f, 0f);
            yield return new Quaternion(1e30f, 1e30f, 0f, 1f);
            yield return new Quaternion(float.NaN, 0f, 0f, 1f);
        }
        else if (type.IsEnum)
        {
            yield return Enum.ToObject(type, -1);
            yield return Enum.ToObject(type, 999);
        }
        else if (type.IsValueType && !type.IsPrimitive)
        {
            // A record: each of its float fields and properties at each edge value in turn.
            foreach (float f in Floats)
            {
                object record = Activator.CreateInstance(type);
                foreach (FieldInfo field in type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic))
                    if (field.FieldType == typeof(float))
                        field.SetValue(record, f);
                    else if (field.FieldType == typeof(int))
                        field.SetValue(record, -7);
                yield return record;
            }
        }
    }

    void Shake(object target)
    {
        foreach (PropertyInfo property in target.GetType().GetProperties(BindingFlags.Instance | BindingFlags.Public))
        {
            if (!property.CanWrite || property.GetIndexParameters().Length != 0 || property.DeclaringType == typeof(Component) ||
                property.DeclaringType == typeof(QorvaEngine.Object) || property.Name == "enabled")
                continue;
            foreach (object value in EdgeValues(property.PropertyType))
            {
                ++m_Sets;
                try
                {
                    property.SetValue(target, value, null);
                }
                catch (Exception)
                {
                    ++m_Refused;
                }
            }
        }
    }

    void Try(Action call)
    {
        try
        {
            call();
        }
        catch (Exception)
        {
            ++m_Refused;
        }
    }

    void Start()
    {
        // One fixed step a frame, whatever the machine's speed.
        Time.captureFramerate = 50;
        Vector3 at = new Vector3(-2000f, 500f, 0f);
        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Cube);
        ground.transform.position = at - new Vector3(0f, 3f, 0f);
        ground.transform.localScale = new Vector3(20f, 1f, 20f);
        m_Made.Add(ground);

        GameObject a = Made("Edge Body A", at);
        Rigidbody bodyA = a.AddComponent<Rigidbody>();
        a.AddComponent<BoxCollider>();
        GameObject b = Made("Edge Body B", at + new Vector3(2f, 0f, 0f));
        Rigidbody bodyB = b.AddComponent<Rigidbody>();
        b.AddComponent<SphereCollider>();
        b.AddComponent<CapsuleCollider>();
        Joint firstJoint = null;
        var targets = new List<object> { bodyA, bodyB, a.GetComponent<BoxCollider>(), b.GetComponent<SphereCollider>(), b.GetComponent<CapsuleCollider>() };
        targets.Add(a.AddComponent<ConstantForce>());
        foreach (Type joint in new[] { typeof(HingeJoint), typeof(SpringJoint), typeof(FixedJoint), typeof(CharacterJoint), typeof(ConfigurableJoint) })
        {
            GameObject j = Made("Edge " + joint.Name, at + new Vector3(0f, 2f, 0f));
            j.AddComponent<BoxCollider>();
            var added = (Joint)j.AddComponent(joint);
            added.connectedBody = bodyA;
            if (firstJoint == null)
                firstJoint = added;
            targets.Add(added);
            targets.Add(j.GetComponent<Rigidbody>());
        }
        GameObject walker = Made("Edge Walker", at + new Vector3(-3f, 0f, 0f));
        CharacterController controller = walker.AddComponent<CharacterController>();
        targets.Add(controller);
        GameObject car = Made("Edge Car", at + new Vector3(0f, 0f, 4f));
        car.AddComponent<Rigidbody>();
        GameObject wheel = Made("Edge Wheel", at + new Vector3(0f, -0.5f, 4f));
        wheel.transform.parent = car.transform;
        targets.Add(wheel.AddComponent<WheelCollider>());
        var material = new PhysicMaterial("Edge Material");
        targets.Add(material);
        a.GetComponent<BoxCollider>().sharedMaterial = material;

        GameObject sheet = Made("Edge Cloth", at + new Vector3(4f, 0f, 0f));
        sheet.AddComponent<SkinnedMeshRenderer>();
        Cloth cloth = sheet.AddComponent<Cloth>();
        if (cloth != null)
            targets.Add(cloth);

        foreach (object target in targets)
            Shake(target);

        // Objects destroyed under the living ones: a body a joint holds, a material a collider
        // uses, colliders a cloth and a pair rule name.
        GameObject doomed = GameObject.CreatePrimitive(PrimitiveType.Capsule);
        SphereCollider doomedSphere = doomed.AddComponent<SphereCollider>();
        Rigidbody doomedBody = doomed.AddComponent<Rigidbody>();
        var doomedMaterial = new PhysicMaterial("Doomed");
        b.GetComponent<SphereCollider>().sharedMaterial = doomedMaterial;
        firstJoint.connectedBody = doomedBody;
        CapsuleCollider doomedCapsule = doomed.GetComponent<CapsuleCollider>();
        if (cloth != null)
        {
            cloth.capsuleColliders = new[] { doomedCapsule, null };
            cloth.sphereColliders = new[] { new ClothSphereColliderPair(doomedSphere, null) };
        }
        Physics.IgnoreCollision(doomedCapsule, a.GetComponent<BoxCollider>());
        QorvaEngine.Object.DestroyImmediate(doomedMaterial);
        QorvaEngine.Object.DestroyImmediate(doomed);
        Try(() => Physics.IgnoreCollision(doomedCapsule, a.GetComponent<BoxCollider>()));
        Try(() => doomedBody.SweepTestAll(Vector3.up, 1f));
        Try(() => doomedBody.AddForce(Vector3.up));
        Try(() => { var r = doomedCapsule.attachedRigidbody; });
        Try(() => { var m = b.GetComponent<SphereCollider>().material; });
        if (cloth != null)
            Try(() => { var pairs = cloth.sphereColliders; cloth.coefficients = new ClothSkinningCoefficient[3]; });
        foreach (float f in Floats)
        {
            var v = new Vector3(f, f, f);
            foreach (ForceMode mode in new[] { ForceMode.Force, ForceMode.Impulse, (ForceMode)77 })
            {
                bodyB.AddForce(v, mode);
                bodyB.AddTorque(v, mode);
                bodyB.AddForceAtPosition(v, v, mode);
                bodyB.AddExplosionForce(f, v, f, f, mode);
                bodyB.AddRelativeForce(v, mode);
            }
            bodyB.MovePosition(v);
            bodyB.MoveRotation(new Quaternion(f, 0f, 0f, 0f));
            bodyB.SetDensity(f);
            bodyB.GetPointVelocity(v);
            bodyB.ClosestPointOnBounds(v);
            controller.Move(v);
            controller.SimpleMove(v);
            wheel.GetComponent<WheelCollider>().ConfigureVehicleSubsteps(f, (int)f, -5);
            RaycastHit hit;
            Physics.Raycast(v, v, out hit, f);
            Physics.SphereCast(v, f, Vector3.up, out hit, f);
            Physics.OverlapSphere(v, f);
            Physics.OverlapBox(v, v, new Quaternion(f, f, f, f));
            Physics.CapsuleCastAll(v, -v, f, Vector3.up, f);
            Physics.BoxCastAll(v, v, Vector3.up, new Quaternion(0f, 0f, 0f, 0f), f);
            Physics.CheckCapsule(v, v, f);
            bodyB.SweepTestAll(v, f);
        }
        Physics.gravity = new Vector3(float.NaN, 1e30f, float.NegativeInfinity);
        Debug.Log("DemoPhysicsEdgeProbe: " + m_Sets + " values set, " + m_Refused + " refused");
    }

    void FixedUpdate()
    {
        if (++m_Steps != 60)
            return;
        Physics.gravity = new Vector3(0f, -9.81f, 0f);
        foreach (GameObject go in m_Made)
            Destroy(go);
        Debug.Log("DemoPhysicsEdgeProbe: stepped " + m_Steps + " times, objects gone");
    }
}
