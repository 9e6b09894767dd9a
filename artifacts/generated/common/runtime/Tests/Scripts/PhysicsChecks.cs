using System;
using System.Globalization;
using System.Text;
using System.Threading;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the physics bindings; one answer a line. The hosted test puts a physics manager in
// place first.
public static partial class BindingChecks
{
    static string PF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static GameObject PhysicsBox(string name, Vector3 position, Vector3 scale)
    {
        var go = new GameObject(name);
        go.AddComponent<BoxCollider>();
        go.transform.position = position;
        go.transform.localScale = scale;
        return go;
    }

    public static string PhysicsQueries()
    {
        var sb = new StringBuilder();
        var made = new GameObject[6];
        made[0] = PhysicsBox("Ground", new Vector3(0, -0.5f, 0), new Vector3(20, 1, 20));
        for (int i = 1; i <= 5; ++i)
            made[i] = PhysicsBox("Box" + i, new Vector3(0, 0.5f, 3 * i), new Vector3(1, 1, 1));

        RaycastHit hit;
        bool down = Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, -1, 0), out hit);
        sb.Append("down ").Append(down).Append(' ').Append(hit.collider.name).Append(' ').Append(PF(hit.distance)).Append(' ')
          .Append(PF(hit.point.y)).Append(' ').Append(PF(hit.normal.y)).Append(' ').Append(hit.triangleIndex).Append('\n');

        // A miss leaves no collider in the record, even one that held a collider before.
        bool missed = Physics.Raycast(new Vector3(0, 10, 0), new Vector3(0, 1, 0), out hit);
        sb.Append("miss ").Append(missed).Append(' ').Append(hit.collider == null).Append('\n');

        // Directions of length 1e-5 or less run no query.
        Vector3 zero = new Vector3(0, 0, 0), tiny = new Vector3(0, 0, 1e-6f), along = new Vector3(0, 0, 2);
        Vector3 start = new Vector3(0, 0.5f, 0);
        var five = new RaycastHit[5];
        sb.Append("zero ").Append(Physics.RaycastAll(start, zero).Length).Append(' ').Append(Physics.RaycastAll(start, tiny).Length).Append(' ')
          .Append(Physics.RaycastAll(start, along).Length).Append(' ').Append(Physics.Raycast(start, zero)).Append(' ')
          .Append(Physics.Raycast(start, zero, out hit)).Append(' ').Append(Physics.RaycastNonAlloc(start, zero, five)).Append(' ')
          .Append(Physics.CapsuleCastNonAlloc(start, start, 0.1f, zero, five)).Append(' ')
          .Append(Physics.BoxCast(start, new Vector3(0.1f, 0.1f, 0.1f), zero, out hit, Quaternion.identity)).Append(' ')
          .Append(Physics.SphereCastAll(start, 0.1f, tiny).Length).Append('\n');

        // NonAlloc: 2 of 5 into an array of 2; 5 into 10, the rest untouched.
        var two = new RaycastHit[2];
        var ten = new RaycastHit[10];
        for (int i = 0; i < ten.Length; ++i)
            ten[i].distance = -7;
        int n2 = Physics.RaycastNonAlloc(start, along, two);
        int n10 = Physics.RaycastNonAlloc(start, along, ten, 100);
        sb.Append("nonalloc ").Append(n2).Append(' ').Append(two[0].collider.name.StartsWith("Box")).Append(' ').Append(n10).Append(' ')
          .Append(PF(ten[5].distance)).Append(' ').Append(PF(ten[9].distance)).Append(' ').Append(Physics.RaycastNonAlloc(start, along, null))
          .Append('\n');
        for (int i = 0; i < ten.Length; ++i)
            ten[i].distance = -7;
        int n3 = Physics.RaycastNonAlloc(start, along, ten, 3 * 3 + 0.6f);
        sb.Append("three ").Append(n3).Append(' ').Append(PF(ten[3].distance)).Append('\n');

        Collider[] near = Physics.OverlapSphere(new Vector3(0, 0.5f, 3), 0.2f);
        var room = new Collider[1];
        sb.Append("overlap ").Append(near.Length).Append(' ').Append(near[0].name).Append(' ').Append(near[0] is BoxCollider).Append(' ')
          .Append(Physics.OverlapSphereNonAlloc(new Vector3(0, 0, 7), 5, room)).Append(' ').Append(room[0] != null).Append(' ')
          .Append(Physics.CheckSphere(new Vector3(0, 5, 0), 1)).Append(' ').Append(Physics.CheckSphere(new Vector3(0, 0.5f, 6), 0.1f)).Append('\n');

        // Casts of the non-allocating forms are normalised as every other cast: (0, 0, 2) sweeps as (0, 0, 1).
        var boxHits = new RaycastHit[8];
        int boxCount = Physics.BoxCastNonAlloc(new Vector3(0, 0.5f, 0), new Vector3(0.2f, 0.2f, 0.2f), along, boxHits, Quaternion.identity, 100);
        float nearest = float.MaxValue;
        for (int i = 0; i < boxCount; ++i)
            nearest = Math.Min(nearest, boxHits[i].distance);
        var capsuleHits = new RaycastHit[8];
        int capsuleCount = Physics.CapsuleCastNonAlloc(new Vector3(0, 0.5f, 0), new Vector3(0, 0.5f, 0), 0.2f, along, capsuleHits, 100);
        float nearestCapsule = float.MaxValue;
        for (int i = 0; i < capsuleCount; ++i)
            nearestCapsule = Math.Min(nearestCapsule, capsuleHits[i].distance);
        sb.Append("castnonalloc ").Append(boxCount).Append(' ').Append(PF((float)Math.Round(nearest, 4))).Append(' ').Append(capsuleCount).Append(' ')
          .Append(PF((float)Math.Round(nearestCapsule, 4))).Append('\n');
        RaycastHit[] casts = Physics.BoxCastAll(new Vector3(0, 0.5f, 0), new Vector3(0.2f, 0.2f, 0.2f), along, Quaternion.identity, 100);
        RaycastHit sphere;
        bool swept = Physics.SphereCast(new Vector3(0, 5, 0), 0.5f, new Vector3(0, -1, 0), out sphere);
        sb.Append("casts ").Append(casts.Length).Append(' ').Append(swept).Append(' ').Append(PF((float)Math.Round(sphere.distance, 4))).Append(' ')
          .Append(sphere.collider.name).Append('\n');

        // The settings this kit has no use for read 0 whatever is written.
        Physics.sleepVelocity = 5;
        Physics.maxAngularVelocity = 5;
        Physics.penetrationPenaltyForce = 5;
        sb.Append("unused ").Append(PF(Physics.sleepVelocity)).Append(' ').Append(PF(Physics.sleepAngularVelocity)).Append(' ')
          .Append(PF(Physics.maxAngularVelocity)).Append(' ').Append(PF(Physics.minPenetrationForPenalty)).Append(' ')
          .Append(PF(Physics.penetrationPenaltyForce)).Append('\n');
        Vector3 g = Physics.gravity;
        sb.Append("gravity ").Append(PF(g.y)).Append('\n');

        // IgnoreCollision needs both colliders bound.
        Collider first = made[1].GetComponent<BoxCollider>();
        Collider second = made[2].GetComponent<BoxCollider>();
        Physics.IgnoreCollision(first, second);
        Object.DestroyImmediate(made[2]);
        try
        {
            Physics.IgnoreCollision(first, second, false);
            sb.Append("ignore none\n");
        }
        catch (NullReferenceException)
        {
            sb.Append("ignore NullReferenceException\n");
        }
        for (int i = 0; i < made.Length; ++i)
            if (made[i] != null)
                Object.DestroyImmediate(made[i]);
        return sb.ToString();
    }

    // Non-allocating queries while another thread forces collections: every written record names
    // the collider it hit, and nothing past the count changes.
    public static string PhysicsNonAllocUnderCollections()
    {
        var boxes = new GameObject[4];
        for (int i = 0; i < boxes.Length; ++i)
            boxes[i] = PhysicsBox("Row" + i, new Vector3(2 * (i + 1), 0, 0), new Vector3(1, 1, 1));
        bool stop = false;
        var collector = new Thread(() => { while (!Volatile.Read(ref stop)) { GC.Collect(); Thread.Sleep(0); } });
        collector.Start();
        var hits = new RaycastHit[6];
        int bad = 0;
        for (int round = 0; round < 3000; ++round)
        {
            hits[4].distance = -1;
            hits[5].distance = -1;
            int n = Physics.RaycastNonAlloc(new Vector3(0, 0, 0), new Vector3(1, 0, 0), hits, 100);
            if (n != 4 || hits[4].distance != -1 || hits[5].distance != -1)
                ++bad;
            for (int i = 0; i < n; ++i)
            {
                Collider c = hits[i].collider;
                if (c == null || !c.name.StartsWith("Row") || Math.Abs(hits[i].distance - (2 * (int)(c.name[3] - '0') + 1.5f)) > 1e-4f)
                    ++bad;
            }
        }
        Volatile.Write(ref stop, true);
        collector.Join();
        for (int i = 0; i < boxes.Length; ++i)
            Object.DestroyImmediate(boxes[i]);
        return "bad " + bad;
    }

    // The fields of a collision as its receiver sees them.
    public static string DescribeCollision(Collision c)
    {
        var sb = new StringBuilder();
        sb.Append(c.collider != null ? c.collider.name : "null").Append(' ').Append(c.rigidbody != null ? c.rigidbody.name : "null").Append(' ')
          .Append(PF(c.relativeVelocity.x)).Append(' ').Append(PF(c.impulse.y)).Append(' ').Append(c.contacts.Length);
        foreach (ContactPoint p in c.contacts)
            sb.Append(' ').Append(PF(p.normal.y)).Append('/').Append(p.thisCollider.name).Append('/').Append(p.otherCollider.name).Append('/')
              .Append(PF(p.separation));
        return sb.ToString();
    }
}
