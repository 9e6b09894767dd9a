using System.Globalization;
using QorvaEngine;

// The physics motion game: experiments a test checks step by step against formulas. For its first
// steps the world holds kinematic bodies alone: a ragdoll of seven boxes on six unbreakable
// character joints, a box moved by MovePosition and a car on four wheels placed by its position.
// Then it adds, each far from the others: fast balls shot at thin walls in each collision
// detection mode; pairs of fast balls shot head on at each other; a body on a convex mesh made in
// script, whose centre and inertia it logs; a ball's own ray tests from outside and inside; a ball
// rolling over a flat mesh ground made in script; a ball rolling over a terrain made in script,
// flat again after a bump raised and levelled on its path; limbs on character joints pushed into their swing cones; limbs spun inside
// their limits beside a free one; a leg that falls onto its cone under gravity. It quits when done.
public class DemoPhysicsMotion : MonoBehaviour
{
    const int kKinematicSteps = 20, kMotionSteps = 70;
    const float kBallSpeed = 300, kWallHalf = 0.025f, kSpin = 5, kSpinLimit = 20;

    // The continuous collision cases: mode, ball radius, whether the wall is a kinematic body.
    static readonly int[] kBallModes = { 0, 1, 2, 0, 1, 2, 1, 2 };
    static readonly float[] kBallRadii = { 0.025f, 0.025f, 0.025f, 0.25f, 0.25f, 0.25f, 0.025f, 0.025f };
    static readonly bool[] kKinematicWalls = { false, false, false, false, false, false, true, true };
    // Pairs of balls of radius 0.25 shot head on at each other, 2 m apart, in each mode.
    static readonly int[] kHeadOnModes = { 2, 0 };
    // The cone cases: swing 1 and swing 2 limits and the push's direction across X, degrees.
    static readonly float[] kConeY = { 30, 30, 45, 45, 60 };
    static readonly float[] kConeZ = { 30, 30, 20, 20, 60 };
    static readonly float[] kConePush = { 45, 135, 45, 90, -60 };

    Rigidbody[] m_Ragdoll = new Rigidbody[7];
    Rigidbody m_Mover, m_Car;
    Vector3 m_MoverStart, m_CarStart;
    Rigidbody[] m_Balls, m_ConeLimbs, m_HeadOn;
    Transform[] m_Walls;
    Rigidbody m_TwistLimb, m_SwingLimb, m_FreeLimb, m_Leg, m_Roller, m_TerrainRoller;
    int m_Step, m_MotionStep;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string Q(Quaternion q) { return R(q.x) + " " + R(q.y) + " " + R(q.z) + " " + R(q.w); }
    static string V(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

    static Rigidbody Box(string name, Vector3 at, Vector3 size)
    {
        GameObject go = new GameObject(name);
        go.transform.position = at;
        go.AddComponent<BoxCollider>().size = size;
        return go.AddComponent<Rigidbody>();
    }

    static CharacterJoint Joint(Rigidbody body, Rigidbody connected, Vector3 anchor, Vector3 axis, Vector3 swingAxis, float twist,
                                float swing1, float swing2)
    {
        CharacterJoint joint = body.gameObject.AddComponent<CharacterJoint>();
        joint.anchor = anchor;
        joint.axis = axis;
        joint.swingAxis = swingAxis;
        joint.connectedBody = connected;
        SoftJointLimit limit = new SoftJointLimit();
        limit.limit = -twist;
        joint.lowTwistLimit = limit;
        limit.limit = twist;
        joint.highTwistLimit = limit;
        limit.limit = swing1;
        joint.swing1Limit = limit;
        limit.limit = swing2;
        joint.swing2Limit = limit;
        return joint;
    }

    void Start()
    {
        Debug.Log("DemoPhysicsMotion: fixed dt " + R(Time.fixedDeltaTime));
        // The ragdoll: a pelvis, a chest above it, two legs of two boxes each and a head.
        Vector3 hips = new Vector3(-20, 5, 0);
        Vector3[] at = { hips, hips + new Vector3(0, 0.6f, 0), hips + new Vector3(0, 1.2f, 0), hips + new Vector3(-0.2f, -0.5f, 0),
                         hips + new Vector3(-0.2f, -1.2f, 0), hips + new Vector3(0.2f, -0.5f, 0), hips + new Vector3(0.2f, -1.2f, 0) };
        int[] parent = { -1, 0, 1, 0, 3, 0, 5 };
        for (int i = 0; i < 7; ++i)
        {
            m_Ragdoll[i] = Box("Ragdoll " + i, at[i], new Vector3(0.3f, 0.4f, 0.3f));
            m_Ragdoll[i].isKinematic = true;
        }
        for (int i = 1; i < 7; ++i)
        {
            // The joint at the box's end towards its parent, its twist axis along the bone.
            Vector3 bone = at[parent[i]] - at[i];
            Joint(m_Ragdoll[i], m_Ragdoll[parent[i]], bone * 0.5f, bone.normalized, new Vector3(0, 0, 1), 30, 45, 45);
        }
        m_MoverStart = new Vector3(-30, 5, 0);
        m_Mover = Box("Kinematic Mover", m_MoverStart, new Vector3(1, 1, 1));
        m_Mover.isKinematic = true;
        m_CarStart = new Vector3(-40, 5, 0);
        m_Car = Box("Kinematic Car", m_CarStart, new Vector3(1.6f, 0.4f, 3));
        m_Car.isKinematic = true;
        Vector3[] wheels = { new Vector3(-0.8f, -0.3f, 1.2f), new Vector3(0.8f, -0.3f, 1.2f), new Vector3(-0.8f, -0.3f, -1.6f),
                             new Vector3(0.8f, -0.3f, -1.6f) };
        foreach (Vector3 wheel in wheels)
        {
            GameObject go = new GameObject("Car Wheel");
            go.transform.parent = m_Car.transform;
            go.transform.localPosition = wheel;
            go.AddComponent<WheelCollider>().radius = 0.35f;
        }
        Debug.Log("DemoPhysicsMotion: kinematic world joints " + Joints() + " wheels " + m_Car.gameObject.GetComponentsInChildren<WheelCollider>(false).Length);
    }

    int Joints()
    {
        int joints = 0;
        foreach (Rigidbody body in m_Ragdoll)
            if (body.GetComponent<CharacterJoint>() != null)
                ++joints;
        return joints;
    }

    void AddMotionExperiments()
    {
        // Balls shot along +X at walls 5 cm thick whose near face is 2.5 cm before x = 0 of their line.
        m_Balls = new Rigidbody[kBallModes.Length];
        m_Walls = new Transform[kBallModes.Length];
        for (int i = 0; i < kBallModes.Length; ++i)
        {
            Vector3 wallAt = new Vector3(-200, 50, 3 * i);
            GameObject wall = new GameObject("Thin Wall " + i);
            wall.transform.position = wallAt;
            wall.AddComponent<BoxCollider>().size = new Vector3(2 * kWallHalf, 2, 2);
            if (kKinematicWalls[i])
                wall.AddComponent<Rigidbody>().isKinematic = true;
            m_Walls[i] = wall.transform;
            GameObject ball = new GameObject("Fast Ball " + i);
            ball.transform.position = wallAt + new Vector3(-1, 0, 0);
            ball.AddComponent<SphereCollider>().radius = kBallRadii[i];
            m_Balls[i] = ball.AddComponent<Rigidbody>();
            m_Balls[i].useGravity = false;
            m_Balls[i].drag = 0;
            m_Balls[i].collisionDetectionMode = (CollisionDetectionMode)kBallModes[i];
            m_Balls[i].velocity = new Vector3(kBallSpeed, 0, 0);
            Debug.Log("DemoPhysicsMotion: ball " + i + " mode " + kBallModes[i] + " radius " + R(kBallRadii[i]) + " wall " +
                      (kKinematicWalls[i] ? "kinematic" : "static") + " half " + R(kWallHalf) + " speed " + R(kBallSpeed));
        }
        // Pairs shot head on along Z, from 1 m either side of their line's centre.
        m_HeadOn = new Rigidbody[2 * kHeadOnModes.Length];
        for (int i = 0; i < m_HeadOn.Length; ++i)
        {
            GameObject ball = new GameObject("Head-on Ball " + i);
            ball.transform.position = new Vector3(-200 + 3 * (i / 2), 60, i % 2 == 0 ? -1 : 1);
            ball.AddComponent<SphereCollider>().radius = 0.25f;
            m_HeadOn[i] = ball.AddComponent<Rigidbody>();
            m_HeadOn[i].useGravity = false;
            m_HeadOn[i].drag = 0;
            m_HeadOn[i].collisionDetectionMode = (CollisionDetectionMode)kHeadOnModes[i / 2];
            m_HeadOn[i].velocity = new Vector3(0, 0, i % 2 == 0 ? kBallSpeed : -kBallSpeed);
        }
        for (int i = 0; i < kHeadOnModes.Length; ++i)
            Debug.Log("DemoPhysicsMotion: head-on pair " + i + " mode " + kHeadOnModes[i] + " radius 0.25 from 1 speed " + R(kBallSpeed));
        // A body whose one collider is a convex mesh made here: an octahedron of radius 1 centred at
        // (0.5, 0, 0) of its own frame, the body's mass 1.
        Mesh gem = new Mesh();
        Vector3 c = new Vector3(0.5f, 0, 0);
        gem.vertices = new Vector3[] { c + new Vector3(1, 0, 0), c - new Vector3(1, 0, 0), c + new Vector3(0, 1, 0), c - new Vector3(0, 1, 0),
                                       c + new Vector3(0, 0, 1), c - new Vector3(0, 0, 1) };
        gem.triangles = new int[] { 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5 };
        GameObject hull = new GameObject("Gem Hull");
        hull.transform.position = new Vector3(-300, 50, 0);
        MeshCollider hullCollider = hull.AddComponent<MeshCollider>();
        hullCollider.convex = true;
        hullCollider.sharedMesh = gem;
        Rigidbody hullBody = hull.AddComponent<Rigidbody>();
        hullBody.useGravity = false;
        hullBody.mass = 1;
        Debug.Log("DemoPhysicsMotion: hull centre " + V(hullBody.centerOfMass) + " inertia " + V(hullBody.inertiaTensor));
        // A ball's own ray test, from 3 m out along X, from its centre and from just inside its surface.
        GameObject target = new GameObject("Ray Target");
        target.transform.position = new Vector3(-300, 60, 0);
        Collider targetCollider = target.AddComponent<SphereCollider>();
        RaycastHit hit;
        bool outside = targetCollider.Raycast(new Ray(new Vector3(-303, 60, 0), new Vector3(1, 0, 0)), out hit, 100);
        float outsideDistance = outside ? hit.distance : -1;
        bool centre = targetCollider.Raycast(new Ray(new Vector3(-300, 60, 0), new Vector3(0, 1, 0)), out hit, 100);
        bool inside = targetCollider.Raycast(new Ray(new Vector3(-299.6f, 60, 0), new Vector3(-1, 0, 0)), out hit, 100);
        Debug.Log("DemoPhysicsMotion: collider ray outside " + outside + " " + R(outsideDistance) + " centre " + centre + " inside " + inside);
        // A ball rolling over a flat ground of two triangles per square, a mesh made here (24 x 24
        // squares of 1 m centred on its object).
        const int kCells = 24;
        Vector3[] plate = new Vector3[(kCells + 1) * (kCells + 1)];
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x)
                plate[z * (kCells + 1) + x] = new Vector3(x - kCells * 0.5f, 0, z - kCells * 0.5f);
        int[] cells = new int[kCells * kCells * 6];
        for (int z = 0, n = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x, n += 6)
            {
                int a = z * (kCells + 1) + x, b = a + 1, cc = a + kCells + 1, d = cc + 1;
                cells[n] = a; cells[n + 1] = cc; cells[n + 2] = b; cells[n + 3] = b; cells[n + 4] = cc; cells[n + 5] = d;
            }
        Mesh ground = new Mesh();
        ground.vertices = plate;
        ground.triangles = cells;
        GameObject floor = new GameObject("Mesh Floor");
        floor.transform.position = new Vector3(-400, 50, 0);
        floor.AddComponent<MeshCollider>().sharedMesh = ground;
        GameObject roller = new GameObject("Roller");
        roller.transform.position = new Vector3(-406, 50.25f, -5);
        roller.AddComponent<SphereCollider>().radius = 0.25f;
        m_Roller = roller.AddComponent<Rigidbody>();
        m_Roller.velocity = new Vector3(3, 0, 2.2f);
        Debug.Log("DemoPhysicsMotion: roller radius 0.25 cells " + kCells);
        // A ball rolling over a terrain of 33 x 33 samples, 1 m apart, its corner at (-500, 50, -16): a
        // 9 x 9 bump raised on the ball's path and levelled again (its collider follows each edit)
        // before the ball is sent across where it stood.
        TerrainData field = new TerrainData();
        field.heightmapResolution = 33;
        field.size = new Vector3(32, 4, 32);
        GameObject land = Terrain.CreateTerrainGameObject(field);
        land.transform.position = new Vector3(-500, 50, -16);
        land.GetComponent<Terrain>().drawHeightmap = false;
        float[,] bump = new float[9, 9], level = new float[9, 9];
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 9; ++i)
                bump[j, i] = 0.125f + 0.01f * (i + j);
        field.SetHeights(8, 10, bump);
        field.SetHeights(8, 10, level);
        GameObject terrainRoller = new GameObject("Terrain Roller");
        terrainRoller.transform.position = new Vector3(-494, 50.25f, -5);
        terrainRoller.AddComponent<SphereCollider>().radius = 0.25f;
        m_TerrainRoller = terrainRoller.AddComponent<Rigidbody>();
        m_TerrainRoller.velocity = new Vector3(4, 0, 3);
        Debug.Log("DemoPhysicsMotion: terrain roller radius 0.25 ground " + R(land.GetComponent<Terrain>().SampleHeight(new Vector3(-488, 0, 0))));
        // Limbs held to the world at their centre, their twist axis X and swing axis Y as the world's.
        m_ConeLimbs = new Rigidbody[kConeY.Length];
        for (int i = 0; i < kConeY.Length; ++i)
        {
            m_ConeLimbs[i] = Box("Cone Limb " + i, new Vector3(100 + 3 * i, 10, 0), new Vector3(0.2f, 0.2f, 0.2f));
            m_ConeLimbs[i].useGravity = false;
            m_ConeLimbs[i].angularDrag = 0.5f;
            Joint(m_ConeLimbs[i], null, Vector3.zero, new Vector3(1, 0, 0), new Vector3(0, 1, 0), 20, kConeY[i], kConeZ[i]);
            Debug.Log("DemoPhysicsMotion: cone " + i + " swing1 " + R(kConeY[i]) + " swing2 " + R(kConeZ[i]) + " push " + R(kConePush[i]) +
                      " twist 20");
        }
        // Limbs spun inside their limits (20 degrees each way), and a free one.
        m_TwistLimb = Box("Twist Limb", new Vector3(120, 10, 0), new Vector3(0.2f, 0.2f, 0.2f));
        m_SwingLimb = Box("Swing Limb", new Vector3(123, 10, 0), new Vector3(0.2f, 0.2f, 0.2f));
        m_FreeLimb = Box("Free Limb", new Vector3(126, 10, 0), new Vector3(0.2f, 0.2f, 0.2f));
        foreach (Rigidbody limb in new[] { m_TwistLimb, m_SwingLimb, m_FreeLimb })
        {
            limb.useGravity = false;
            limb.angularDrag = 0;
        }
        Joint(m_TwistLimb, null, Vector3.zero, new Vector3(1, 0, 0), new Vector3(0, 1, 0), kSpinLimit, kSpinLimit, kSpinLimit);
        Joint(m_SwingLimb, null, Vector3.zero, new Vector3(1, 0, 0), new Vector3(0, 1, 0), kSpinLimit, kSpinLimit, kSpinLimit);
        m_TwistLimb.angularVelocity = new Vector3(kSpin, 0, 0);
        m_SwingLimb.angularVelocity = new Vector3(0, 0, kSpin);
        m_FreeLimb.angularVelocity = new Vector3(kSpin, 0, 0);
        Debug.Log("DemoPhysicsMotion: spin " + R(kSpin) + " limit " + R(kSpinLimit));
        // A leg held at its hip end, level along X, its swing axis between the world's Y and Z:
        // gravity swings it down across the cone's two axes.
        m_Leg = Box("Leg", new Vector3(140.4f, 10, 0), new Vector3(0.8f, 0.2f, 0.2f));
        m_Leg.angularDrag = 0.5f;
        Joint(m_Leg, null, new Vector3(-0.4f, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 1), 20, 45, 45);
        Debug.Log("DemoPhysicsMotion: leg swing 45 45");
    }

    void FixedUpdate()
    {
        ++m_Step;
        if (m_Step <= kKinematicSteps + 1)
        {
            // The poses after m_Step - 1 steps, then this step's moves.
            Debug.Log("DemoPhysicsMotion: kinematic step " + m_Step + " mover " + V(m_Mover.transform.position) + " body " + V(m_Mover.position) +
                      " car " + V(m_Car.transform.position) + " body " + V(m_Car.position) + " joints " + Joints());
            m_Mover.MovePosition(m_MoverStart + new Vector3(0.1f * m_Step, 0, 0.2f * m_Step));
            m_Car.position = m_CarStart + new Vector3(0, 0, 0.5f * m_Step);
        }
        if (m_Step == kKinematicSteps + 1)
            AddMotionExperiments();
        if (m_Step <= kKinematicSteps + 1)
            return;
        ++m_MotionStep;
        // The poses after m_MotionStep steps of the experiments.
        string balls = "";
        for (int i = 0; i < m_Balls.Length; ++i)
            balls += " " + R(m_Balls[i].transform.position.x - m_Walls[i].position.x);
        Debug.Log("DemoPhysicsMotion: ccd step " + m_MotionStep + balls);
        string headOn = "";
        for (int i = 0; i < m_HeadOn.Length; ++i)
            headOn += " " + R(m_HeadOn[i].transform.position.z);
        Debug.Log("DemoPhysicsMotion: headon step " + m_MotionStep + headOn);
        Debug.Log("DemoPhysicsMotion: roll step " + m_MotionStep + " " + V(m_Roller.position) + " " + V(m_Roller.velocity));
        Debug.Log("DemoPhysicsMotion: terrain roll step " + m_MotionStep + " " + V(m_TerrainRoller.position) + " " + V(m_TerrainRoller.velocity));
        string cones = "";
        for (int i = 0; i < m_ConeLimbs.Length; ++i)
        {
            float angle = kConePush[i] * Mathf.Deg2Rad;
            m_ConeLimbs[i].AddTorque(new Vector3(0, Mathf.Cos(angle), Mathf.Sin(angle)) * 0.03f);
            cones += " " + Q(m_ConeLimbs[i].transform.rotation);
        }
        Debug.Log("DemoPhysicsMotion: cone step " + m_MotionStep + cones);
        Debug.Log("DemoPhysicsMotion: spin step " + m_MotionStep + " " + Q(m_TwistLimb.transform.rotation) + " " + Q(m_SwingLimb.transform.rotation) +
                  " " + Q(m_FreeLimb.transform.rotation));
        Debug.Log("DemoPhysicsMotion: leg step " + m_MotionStep + " " + Q(m_Leg.transform.rotation));
        Debug.Log("DemoPhysicsMotion: joints step " + m_MotionStep + " " + Joints());
        if (m_MotionStep == kMotionSteps)
        {
            Debug.Log("DemoPhysicsMotion: done");
            Application.Quit();
        }
    }
}
