using System.Globalization;
using QorvaEngine;

// What the demo's "-check-bindings" run logs of QorvaEngine.Physics (the demo's managers hold no
// physics manager): the default settings, each set, read back and restored, queries where nothing
// is, and queries against a cube and a body the script makes far from the scene.
public static class DemoPhysicsCheck
{
    static readonly Vector3 Down = new Vector3(0f, -1f, 0f);

    static string F(float f)
    {
        return float.IsNaN(f) ? "NaN" : ((float)System.Math.Round(f, 4) + 0f).ToString("0.####", CultureInfo.InvariantCulture);
    }

    static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }

    static string Settings()
    {
        return "gravity " + V(Physics.gravity) + " bounce " + F(Physics.bounceThreshold) + " sleep " + F(Physics.sleepThreshold) +
               " offset " + F(Physics.defaultContactOffset) + " solver " + Physics.defaultSolverIterations + " " +
               Physics.defaultSolverVelocityIterations + " triggers " + Physics.queriesHitTriggers + " ignored " +
               Physics.GetIgnoreLayerCollision(5, 3);
    }

    public static void CheckPhysics()
    {
        string defaults = Settings();
        Debug.Log("DemoPhysicsCheck: defaults " + defaults);

        Vector3 gravity = Physics.gravity;
        float bounce = Physics.bounceThreshold, sleep = Physics.sleepThreshold, offset = Physics.defaultContactOffset;
        int solver = Physics.defaultSolverIterations, velocity = Physics.defaultSolverVelocityIterations;
        Physics.gravity = new Vector3(1f, 2f, 3f);
        Physics.bounceThreshold = 3f;
        Physics.sleepThreshold = 0.1f;
        Physics.defaultContactOffset = 0.02f;
        Physics.defaultContactOffset = 0f;
        Physics.defaultSolverIterations = 0;
        Physics.defaultSolverVelocityIterations = 1000;
        Physics.queriesHitTriggers = false;
        Physics.IgnoreLayerCollision(3, 5, true);
        string changed = Settings();
        Physics.gravity = gravity;
        Physics.bounceThreshold = bounce;
        Physics.sleepThreshold = sleep;
        Physics.defaultContactOffset = offset;
        Physics.defaultSolverIterations = solver;
        Physics.defaultSolverVelocityIterations = velocity;
        Physics.queriesHitTriggers = true;
        Physics.IgnoreLayerCollision(3, 5, false);
        Debug.Log("DemoPhysicsCheck: set " + changed + " restored " + (Settings() == defaults));

        // Where nothing is: false, 0 and empty arrays.
        Vector3 empty = new Vector3(-3000f, -1000f, 0f);
        RaycastHit hit;
        var hits = new RaycastHit[4];
        var colliders = new Collider[4];
        Debug.Log("DemoPhysicsCheck: nothing ray " + Physics.Raycast(empty, Down, out hit, 100f) + " all " +
                  Physics.RaycastAll(empty, Down).Length + " nonalloc " + Physics.RaycastNonAlloc(empty, Down, hits) +
                  " sphere " + Physics.SphereCast(empty, 1f, Down, out hit) + " capsule " +
                  Physics.CapsuleCastAll(empty, empty + Vector3.up, 1f, Down).Length + " box " +
                  Physics.BoxCast(empty, Vector3.one, Down, out hit, Quaternion.identity) + " overlap " +
                  Physics.OverlapSphere(empty, 10f).Length + " " + Physics.OverlapBoxNonAlloc(empty, Vector3.one, colliders, Quaternion.identity) +
                  " check " + Physics.CheckSphere(empty, 10f) + " zero direction " + Physics.RaycastAll(empty, Vector3.zero).Length);

        // A cube 10 below a ray's origin and a ball with a body 5 above the cube's centre.
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        cube.name = "Physics Check Cube";
        cube.transform.position = new Vector3(3000f, -1000f, 0f);
        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.name = "Physics Check Ball";
        ball.transform.position = new Vector3(3000f, -995f, 0f);
        Rigidbody body = ball.AddComponent<Rigidbody>();
        body.useGravity = false;
        Vector3 above = new Vector3(3000f, -990f, 0f);
        bool ray = Physics.Raycast(above, Down, out hit, 100f, 1 << 0);
        string first = ray ? hit.collider.name + " " + F(hit.distance) : "none";
        RaycastHit[] all = Physics.RaycastAll(above, Down, 100f);
        int touching = Physics.OverlapSphereNonAlloc(cube.transform.position, 1f, colliders);
        bool swept = body.SweepTest(Down, out hit, 100f);
        string sweep = swept ? hit.collider.name + " " + F(hit.distance) : "none";
        Debug.Log("DemoPhysicsCheck: made ray " + ray + " " + first + " all " + all.Length + " overlap " + touching + " sweep " + sweep +
                  " sweep all " + body.SweepTestAll(Down, 100f).Length);
        Object.DestroyImmediate(ball);
        Object.DestroyImmediate(cube);
        Debug.Log("DemoPhysicsCheck: gone ray " + Physics.Raycast(above, Down, 100f));
    }
}
