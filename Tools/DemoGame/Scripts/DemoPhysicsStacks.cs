using System;
using System.Globalization;
using QorvaEngine;

// The stacks game: what a physics game is built of, at the default physics settings, one scene a
// run ("-stacks-scene NAME"; "-stacks-iterations N" sets the default solver count first):
// - towers: towers of 10, 20 and 30 unit cubes of mass 1 placed touching on a static floor; after
//   500 fixed steps each box's distance from where it was placed and how many of each tower sleep;
// - pile: a wall of 2,000 boxes, balls and capsules knocked down by a heavy ball; every 10 steps
//   the bodies awake, the pile's kinetic energy per unit mass, the lowest body and the time a step
//   took; it quits once every body has slept for 50 steps, 3,000 steps after the energy first fell
//   below the sleep threshold, or at "-stacks-steps N" (12,000). The pile lies in a pen that
//   holds what rolls away;
// - joints: a 1,000 kg block driven at 9.7 m/s into a chain of 10 kg links held by configurable
//   joints with every linear axis locked; the widest opening of any joint, step by step.
// The fixed step is 0.02 s and one step is taken each frame (capture frame rate 50).
public class DemoPhysicsStacks : MonoBehaviour
{
    const float kSleepThreshold = 0.005f;
    static readonly int[] kTowers = { 10, 20, 30 };

    string m_Scene = "towers";
    int m_Step, m_BelowSince = -1, m_AllAsleepSince = -1;
    Rigidbody[][] m_Towers;
    Rigidbody[] m_Pile, m_Links;
    ConfigurableJoint[] m_Joints;
    Rigidbody m_Block;
    double m_Widest;
    float m_LastTime;
    int m_LastStep = 12000;

    static string R(double v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static GameObject Floor(Vector3 size)
    {
        GameObject floor = new GameObject("Floor");
        floor.transform.position = new Vector3(0, -0.5f * size.y, 0);
        floor.AddComponent<BoxCollider>().size = size;
        return floor;
    }

    static Rigidbody Box(string name, Vector3 at, Vector3 size, float mass)
    {
        GameObject go = new GameObject(name);
        go.transform.position = at;
        go.AddComponent<BoxCollider>().size = size;
        Rigidbody body = go.AddComponent<Rigidbody>();
        body.mass = mass;
        return body;
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
        {
            if (args[i] == "-stacks-scene")
                m_Scene = args[i + 1];
            if (args[i] == "-stacks-steps")
                m_LastStep = int.Parse(args[i + 1], CultureInfo.InvariantCulture);
            if (args[i] == "-stacks-iterations")
                Physics.defaultSolverIterations = int.Parse(args[i + 1], CultureInfo.InvariantCulture);
        }
        Time.fixedDeltaTime = 0.02f;
        Time.captureFramerate = 50;
        Debug.Log("DemoPhysicsStacks: scene " + m_Scene + " iterations " + Physics.defaultSolverIterations + " " +
                  Physics.defaultSolverVelocityIterations + " sleep threshold " + Physics.sleepThreshold.ToString("R", CultureInfo.InvariantCulture));
        if (m_Scene == "pile")
            BuildPile();
        else if (m_Scene == "joints")
            BuildChain();
        else
            BuildTowers();
    }

    void BuildTowers()
    {
        Floor(new Vector3(80, 1, 20));
        m_Towers = new Rigidbody[kTowers.Length][];
        for (int t = 0; t < kTowers.Length; ++t)
        {
            m_Towers[t] = new Rigidbody[kTowers[t]];
            for (int i = 0; i < kTowers[t]; ++i)
                m_Towers[t][i] = Box("Tower " + t + " " + i, new Vector3(-20 + 20 * t, 0.5f + i, 0), Vector3.one, 1);
        }
    }

    void StepTowers()
    {
        if (m_Step != 100 && m_Step != 500)
            return;
        for (int t = 0; t < kTowers.Length; ++t)
        {
            double worst = 0;
            int asleep = 0;
            for (int i = 0; i < kTowers[t]; ++i)
            {
                Vector3 placed = new Vector3(-20 + 20 * t, 0.5f + i, 0);
                worst = Math.Max(worst, (m_Towers[t][i].position - placed).magnitude);
                asleep += m_Towers[t][i].IsSleeping() ? 1 : 0;
            }
            Debug.Log("DemoPhysicsStacks: tower " + kTowers[t] + " step " + m_Step + " worst " + R(worst) + " asleep " + asleep);
        }
        if (m_Step == 500)
            Application.Quit();
    }

    // A wall 40 cells wide, 25 high and 2 deep of unit cells: boxes, balls of radius 0.5 and
    // capsules of radius 0.4 lying along the wall, in turn; a ball of 200 kg at 20 m/s knocks it down.
    // The pile is knocked down in a pen (walls 3 m high around 50 x 40 m of floor) that holds what
    // rolls away.
    void BuildPile()
    {
        Floor(new Vector3(200, 1, 200));
        Vector3[] walls = { new Vector3(-25.5f, 1.5f, 8), new Vector3(25.5f, 1.5f, 8), new Vector3(0, 1.5f, -12.5f), new Vector3(0, 1.5f, 28.5f) };
        Vector3[] sizes = { new Vector3(1, 3, 42), new Vector3(1, 3, 42), new Vector3(52, 3, 1), new Vector3(52, 3, 1) };
        for (int i = 0; i < walls.Length; ++i)
        {
            GameObject wall = new GameObject("Pen " + i);
            wall.transform.position = walls[i];
            wall.AddComponent<BoxCollider>().size = sizes[i];
        }
        m_Pile = new Rigidbody[2000];
        int n = 0;
        for (int layer = 0; layer < 2; ++layer)
            for (int row = 0; row < 25; ++row)
                for (int column = 0; column < 40; ++column)
                {
                    Vector3 at = new Vector3(column - 19.5f, 0.5f + row, layer);
                    GameObject go = new GameObject("Pile " + n);
                    go.transform.position = at;
                    int kind = (column + row + layer) % 3;
                    if (kind == 0)
                        go.AddComponent<BoxCollider>();
                    else if (kind == 1)
                        go.AddComponent<SphereCollider>().radius = 0.5f;
                    else
                    {
                        CapsuleCollider capsule = go.AddComponent<CapsuleCollider>();
                        capsule.radius = 0.4f;
                        capsule.height = 1.0f;
                        capsule.direction = 0;
                    }
                    m_Pile[n++] = go.AddComponent<Rigidbody>();
                }
        GameObject ball = new GameObject("Wrecking ball");
        ball.transform.position = new Vector3(0, 6, -8);
        ball.AddComponent<SphereCollider>().radius = 1.5f;
        Rigidbody body = ball.AddComponent<Rigidbody>();
        body.mass = 200;
        body.velocity = new Vector3(0, 0, 20);
        m_Block = body;
    }

    static double Energy(Rigidbody body)
    {
        Quaternion frame = body.rotation * body.inertiaTensorRotation;
        Vector3 spin = Quaternion.Inverse(frame) * body.angularVelocity, inertia = body.inertiaTensor;
        double angular = inertia.x * spin.x * spin.x + inertia.y * spin.y * spin.y + inertia.z * spin.z * spin.z;
        return 0.5 * (body.mass * body.velocity.sqrMagnitude + angular);
    }

    void StepPile()
    {
        double energy = 0, mass = 0, lowest = 1e9;
        int awake = 0;
        foreach (Rigidbody body in m_Pile)
        {
            energy += Energy(body);
            mass += body.mass;
            awake += body.IsSleeping() ? 0 : 1;
            lowest = Math.Min(lowest, body.position.y);
        }
        double perMass = energy / mass;
        if (m_Step > 50 && perMass < kSleepThreshold && m_BelowSince < 0)
            m_BelowSince = m_Step;
        if (awake == 0 && m_AllAsleepSince < 0)
            m_AllAsleepSince = m_Step;
        if (awake > 0)
            m_AllAsleepSince = -1;
        if (m_Step == 200)
            foreach (Rigidbody body in m_Pile)
                if (body.position.y < -1)
                    Debug.Log("DemoPhysicsStacks: pile through the floor " + body.name + " " + body.GetComponent<Collider>().GetType().Name);
        if (m_Step % 10 == 0)
        {
            float now = Time.realtimeSinceStartup;
            Debug.Log("DemoPhysicsStacks: pile step " + m_Step + " awake " + awake + " energy " + R(perMass) + " lowest " + R(lowest) +
                      " ms " + R(1000.0 * (now - m_LastTime) / 10));
            m_LastTime = now;
        }
        bool settled = m_AllAsleepSince >= 0 && m_Step - m_AllAsleepSince >= 50;
        bool late = m_BelowSince >= 0 && m_Step - m_BelowSince >= 3000;
        if (settled || late || m_Step >= m_LastStep)
        {
            Debug.Log("DemoPhysicsStacks: pile done at step " + m_Step + " below threshold from " + m_BelowSince + " all asleep from " +
                      m_AllAsleepSince + " awake " + awake);
            Application.Quit();
        }
    }

    // Ten links of 0.4 x 0.4 x 0.8 m and 10 kg end to end along X on the floor, each held to the
    // next by a configurable joint at their shared face with X, Y and Z locked (rotations free);
    // a block of 2 x 1 x 4 m and 1,000 kg slides at 9.7 m/s along Z into the middle link.
    void BuildChain()
    {
        Floor(new Vector3(200, 1, 200));
        m_Links = new Rigidbody[10];
        m_Joints = new ConfigurableJoint[9];
        for (int i = 0; i < 10; ++i)
            m_Links[i] = Box("Link " + i, new Vector3(0.8f * i - 3.6f, 0.2f, 0), new Vector3(0.8f, 0.4f, 0.4f), 10);
        for (int i = 0; i < 9; ++i)
        {
            ConfigurableJoint joint = m_Links[i].gameObject.AddComponent<ConfigurableJoint>();
            joint.anchor = new Vector3(0.4f, 0, 0);
            joint.connectedBody = m_Links[i + 1];
            joint.xMotion = ConfigurableJointMotion.Locked;
            joint.yMotion = ConfigurableJointMotion.Locked;
            joint.zMotion = ConfigurableJointMotion.Locked;
            m_Joints[i] = joint;
        }
        m_Block = Box("Block", new Vector3(0.4f, 0.5f, -4), new Vector3(2, 1, 4), 1000);
        m_Block.velocity = new Vector3(0, 0, 9.7f);
    }

    void StepChain()
    {
        double widest = 0;
        for (int i = 0; i < 9; ++i)
        {
            Vector3 mine = m_Links[i].transform.TransformPoint(new Vector3(0.4f, 0, 0));
            Vector3 theirs = m_Links[i + 1].transform.TransformPoint(new Vector3(-0.4f, 0, 0));
            widest = Math.Max(widest, (mine - theirs).magnitude);
        }
        m_Widest = Math.Max(m_Widest, widest);
        Debug.Log("DemoPhysicsStacks: joints step " + m_Step + " opening " + R(widest) + " block " + R(m_Block.velocity.z));
        if (m_Step == 150)
        {
            Debug.Log("DemoPhysicsStacks: joints widest " + R(m_Widest));
            Application.Quit();
        }
    }

    void FixedUpdate()
    {
        ++m_Step;
        if (m_Scene == "pile")
            StepPile();
        else if (m_Scene == "joints")
            StepChain();
        else
            StepTowers();
    }
}
