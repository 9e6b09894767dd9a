using System.Globalization;
using QorvaEngine;

// The physics settings tried as a game uses them: in Start it builds pairs of experiments far from
// the rest of the physics test game, each pair alike but for one setting, and at every fixed step
// it logs what the test compares. Landing cubes with the default and a large contact offset;
// overlapping cubes with and without a depenetration limit; balls spun by a torque with a low and
// the default maximum angular velocity; ten-box stacks with few and many solver iterations; bouncy
// balls dropped to land below and above the bounce threshold; bodies held by character joints,
// projected and not, pulled out of place once.
public class DemoPhysicsSettings : MonoBehaviour
{
    // Where the experiments stand (x), each on its own ground box whose top is at y 0.
    const float kLanding = 40, kDepenetration = 50, kSpin = 60, kStack = 70, kBounce = 80, kJoint = 90;

    Rigidbody m_LandingNear, m_LandingFar, m_Limited, m_Free, m_SpinLow, m_SpinDefault, m_BounceLow, m_BounceHigh;
    Rigidbody m_Projected, m_Unprojected;
    Rigidbody[] m_FewStack = new Rigidbody[10], m_ManyStack = new Rigidbody[10];
    int m_Step;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static void Ground(float x, float z)
    {
        GameObject ground = new GameObject("Settings Ground");
        ground.transform.position = new Vector3(x, -0.5f, z);
        ground.transform.localScale = new Vector3(8, 1, 8);
        ground.AddComponent<BoxCollider>();
    }

    static Rigidbody Cube(string name, Vector3 at)
    {
        GameObject cube = new GameObject(name);
        cube.transform.position = at;
        cube.AddComponent<BoxCollider>();
        return cube.AddComponent<Rigidbody>();
    }

    static Rigidbody Ball(string name, Vector3 at)
    {
        GameObject ball = new GameObject(name);
        ball.transform.position = at;
        ball.AddComponent<SphereCollider>();
        return ball.AddComponent<Rigidbody>();
    }

    void Start()
    {
        // Landing: unit cubes dropped from 3 m; the second cube's contact offset reaches further
        // than a step of its fall at the landing speed.
        Ground(kLanding, 0);
        m_LandingNear = Cube("Landing Near", new Vector3(kLanding - 2, 3, 0));
        m_LandingFar = Cube("Landing Far", new Vector3(kLanding + 2, 3, 0));
        m_LandingFar.GetComponent<Collider>().contactOffset = 0.15f;
        Debug.Log("DemoPhysicsSettings: contact offsets " + R(m_LandingNear.GetComponent<Collider>().contactOffset) + " " +
                  R(m_LandingFar.GetComponent<Collider>().contactOffset));

        // Depenetration: unit cubes started 0.3 m deep in their ground, one held to 1 m/s.
        Ground(kDepenetration, 0);
        m_Limited = Cube("Depenetration Limited", new Vector3(kDepenetration - 2, 0.2f, 0));
        m_Limited.maxDepenetrationVelocity = 1;
        m_Free = Cube("Depenetration Free", new Vector3(kDepenetration + 2, 0.2f, 0));

        // Spin: weightless balls under a torque about Y, one capped at 3 rad/s, one at the default.
        m_SpinLow = Ball("Spin Low", new Vector3(kSpin - 2, 5, 0));
        m_SpinDefault = Ball("Spin Default", new Vector3(kSpin + 2, 5, 0));
        foreach (Rigidbody spin in new[] { m_SpinLow, m_SpinDefault })
        {
            spin.useGravity = false;
            spin.angularDrag = 0;
        }
        m_SpinLow.maxAngularVelocity = 3;
        Debug.Log("DemoPhysicsSettings: max angular velocities " + R(m_SpinLow.maxAngularVelocity) + " " + R(m_SpinDefault.maxAngularVelocity));

        // Stacks: ten unit boxes each, dropped with a gap of 5 cm between them.
        Ground(kStack, 0);
        for (int i = 0; i < 10; ++i)
        {
            m_FewStack[i] = Cube("Stack Few " + i, new Vector3(kStack - 2, 0.55f + 1.05f * i, 0));
            m_FewStack[i].solverIterations = 3;
            m_ManyStack[i] = Cube("Stack Many " + i, new Vector3(kStack + 2, 0.55f + 1.05f * i, 0));
            m_ManyStack[i].solverIterations = 40;
        }
        Debug.Log("DemoPhysicsSettings: solver iterations " + m_FewStack[0].solverIterations + " " + m_ManyStack[0].solverIterations);

        // Bounce: balls of full bounciness dropped from heights that land them at 1.5 and 3 m/s
        // (h = v^2 / 2g), around the default threshold of 2 m/s.
        Ground(kBounce, 0);
        PhysicMaterial bouncy = new PhysicMaterial("Bouncy");
        bouncy.bounciness = 1;
        bouncy.bounceCombine = PhysicMaterialCombine.Maximum;
        m_BounceLow = Ball("Bounce Low", new Vector3(kBounce - 2, 0.5f + 1.5f * 1.5f / (2 * 9.81f), 0));
        m_BounceHigh = Ball("Bounce High", new Vector3(kBounce + 2, 0.5f + 3.0f * 3.0f / (2 * 9.81f), 0));
        m_BounceLow.GetComponent<Collider>().sharedMaterial = bouncy;
        m_BounceHigh.GetComponent<Collider>().sharedMaterial = bouncy;
        Debug.Log("DemoPhysicsSettings: bounce threshold " + R(Physics.bounceThreshold));

        // Joints: unit cubes without gravity hung at their centre from the world by a character
        // joint; one projects past 5 cm.
        m_Projected = Cube("Joint Projected", new Vector3(kJoint - 2, 5, 0));
        m_Unprojected = Cube("Joint Unprojected", new Vector3(kJoint + 2, 5, 0));
        foreach (Rigidbody hung in new[] { m_Projected, m_Unprojected })
        {
            hung.useGravity = false;
            hung.gameObject.AddComponent<CharacterJoint>();
        }
        CharacterJoint projected = m_Projected.GetComponent<CharacterJoint>();
        projected.enableProjection = true;
        projected.projectionDistance = 0.05f;
        Debug.Log("DemoPhysicsSettings: projection " + projected.enableProjection + " " + R(projected.projectionDistance));
    }

    void FixedUpdate()
    {
        ++m_Step;
        string step = " step " + m_Step;
        // Each line logs the pose after m_Step - 1 steps.
        Debug.Log("DemoPhysicsSettings: landing" + step + " " + R(m_LandingNear.position.y) + " " + R(m_LandingFar.position.y));
        Debug.Log("DemoPhysicsSettings: depenetration" + step + " " + R(m_Limited.position.y) + " " + R(m_Free.position.y));
        m_SpinLow.AddTorque(new Vector3(0, 20, 0));
        m_SpinDefault.AddTorque(new Vector3(0, 20, 0));
        Debug.Log("DemoPhysicsSettings: spin" + step + " " + R(m_SpinLow.angularVelocity.magnitude) + " " + R(m_SpinDefault.angularVelocity.magnitude));
        float few = 0, many = 0;
        for (int i = 0; i < 10; ++i)
        {
            few = Mathf.Max(few, m_FewStack[i].velocity.magnitude);
            many = Mathf.Max(many, m_ManyStack[i].velocity.magnitude);
        }
        Debug.Log("DemoPhysicsSettings: stack" + step + " " + R(few) + " " + R(many) + " " + R(m_FewStack[9].position.y) + " " +
                  R(m_ManyStack[9].position.y));
        Debug.Log("DemoPhysicsSettings: bounce" + step + " " + R(m_BounceLow.position.y) + " " + R(m_BounceHigh.position.y));
        // At step 10 both hung cubes are moved 0.5 m along X out of their joints.
        if (m_Step == 10)
        {
            m_Projected.position = m_Projected.position + new Vector3(0.5f, 0, 0);
            m_Unprojected.position = m_Unprojected.position + new Vector3(0.5f, 0, 0);
        }
        Debug.Log("DemoPhysicsSettings: joint" + step + " " + R(m_Projected.position.x - (kJoint - 2)) + " " +
                  R(m_Unprojected.position.x - (kJoint + 2)));
    }
}
