using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// The trigger walls game. 200 bullets (kinematic spheres of radius 0.1 moved by MovePosition each
// fixed step along +X, at heights that pass through, graze the top and bottom faces at depths of
// 0.02 to 0.1, or miss them by 0.02) fly through five trigger walls of 1 x 2 x 1000, at offsets of
// -400 to 396 along the walls; 200 more fly the same paths 50 m higher through walls of 1 x 2 x 1
// boxes, one box in each bullet's path. Below them, movers (kinematic spheres) circle through three
// trigger zones whose script takes OnTriggerStay. Every fixed step logs the trigger messages of the
// step before: "DemoTriggerWalls: step <n>" with " enter <bullet>:<wall>", " exit <bullet>:<wall>"
// and " stay <zone>:<mover>" in the order they came. With "-trigger-walls-churn" the game makes its
// unrelated objects in the other order and makes and destroys 300 bodies just before the movers:
// the same messages must come in the same order.
public class DemoTriggerWalls : MonoBehaviour
{
    public const int kBullets = 200, kWalls = 5, kMovers = 12, kSteps = 150;
    public const float kRadius = 0.1f, kShortHeight = 50f, kZoneHeight = -50f;
    static readonly float[] kHeights = {0f, 1.08f, 0.5f, 1.05f, -0.9f, 1.0f, -1.04f, 1.12f, -1.08f, 0.95f, -1.02f, -1.12f};

    public static readonly StringBuilder Events = new StringBuilder();
    int m_Step;
    bool m_Done;
    Rigidbody[] m_Long = new Rigidbody[kBullets], m_Short = new Rigidbody[kBullets], m_Movers = new Rigidbody[kMovers];
    Vector3[] m_Start = new Vector3[kBullets];
    float[] m_Speed = new float[kBullets];

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static GameObject Trigger(string name, Vector3 position, Vector3 size)
    {
        GameObject go = new GameObject(name);
        go.transform.position = position;
        BoxCollider box = go.AddComponent<BoxCollider>();
        box.size = size;
        box.isTrigger = true;
        return go;
    }

    static Rigidbody Kinematic(string name, Vector3 position, float radius)
    {
        GameObject go = new GameObject(name);
        go.transform.position = position;
        go.AddComponent<SphereCollider>().radius = radius;
        Rigidbody body = go.AddComponent<Rigidbody>();
        body.isKinematic = true;
        return body;
    }

    // Static boxes far below that nothing meets.
    static void MakeUnrelated(bool reversed)
    {
        for (int n = 0; n < 40; ++n)
        {
            int i = reversed ? 39 - n : n;
            GameObject go = new GameObject("Unrelated" + i);
            go.transform.position = new Vector3(3f * i, -200f, 0f);
            go.AddComponent<BoxCollider>();
        }
    }

    void Start()
    {
        bool churn = Array.IndexOf(Environment.GetCommandLineArgs(), "-trigger-walls-churn") >= 0;
        Time.fixedDeltaTime = 0.02f;
        Time.captureFramerate = 50;
        Physics.gravity = Vector3.zero;
        MakeUnrelated(churn);
        for (int w = 0; w < kWalls; ++w)
        {
            float x = 2f + 4f * w;
            Trigger("Long" + w, new Vector3(x, 0f, 0f), new Vector3(1f, 2f, 1000f));
            Debug.Log("DemoTriggerWalls: wall " + w + " x " + R(x));
        }
        for (int k = 0; k < kBullets; ++k)
        {
            // Starts and speeds on a grid of 1/64 m: every position is exact in float.
            m_Start[k] = new Vector3(-2f - (k % 7) / 64f, kHeights[k % kHeights.Length], -400f + 4f * k);
            m_Speed[k] = (10 + k % 11) / 64f;
            for (int w = 0; w < kWalls; ++w)
                Trigger("Short" + w, new Vector3(2f + 4f * w, kShortHeight, m_Start[k].z), new Vector3(1f, 2f, 1f));
            m_Long[k] = Kinematic("L" + k, m_Start[k], kRadius);
            m_Long[k].gameObject.AddComponent<DemoTriggerWallsBullet>();
            m_Short[k] = Kinematic("S" + k, m_Start[k] + new Vector3(0f, kShortHeight, 0f), kRadius);
            m_Short[k].gameObject.AddComponent<DemoTriggerWallsBullet>();
            Debug.Log("DemoTriggerWalls: bullet " + k + " start " + R(m_Start[k].x) + " " + R(m_Start[k].y) + " " + R(m_Start[k].z) + " speed " +
                      R(m_Speed[k]));
        }
        string[] zones = {"ZoneA", "ZoneB", "ZoneC"};
        Vector3[] zoneAt = {new Vector3(0f, kZoneHeight, 0f), new Vector3(3f, kZoneHeight, 0f), new Vector3(1.5f, kZoneHeight, 3f)};
        for (int z = 0; z < zones.Length; ++z)
            Trigger(zones[z], zoneAt[z], new Vector3(4f, 4f, 4f)).AddComponent<DemoTriggerWallsZone>();
        if (churn)
        {
            // All made, then all destroyed in the order they were made: the memory they leave is
            // handed out again in another order.
            GameObject[] made = new GameObject[300];
            for (int i = 0; i < made.Length; ++i)
            {
                made[i] = new GameObject("Churn");
                made[i].AddComponent<SphereCollider>();
                made[i].AddComponent<Rigidbody>();
            }
            for (int i = 0; i < made.Length; ++i)
                DestroyImmediate(made[i]);
        }
        for (int m = 0; m < kMovers; ++m)
            m_Movers[m] = Kinematic("Mover" + m, MoverAt(m, 0), 0.3f);
        Debug.Log("DemoTriggerWalls: " + kBullets + " bullets through " + kWalls + " walls" + (churn ? " after churn" : ""));
    }

    // Each mover circles the zones' middle on its own radius, speed and phase.
    static Vector3 MoverAt(int m, int step)
    {
        float angle = 0.7f * m + step * (0.02f + 0.005f * m);
        float radius = 1f + 0.25f * m;
        return new Vector3(1.5f + radius * Mathf.Cos(angle), kZoneHeight + 0.1f * (m % 3), 1f + radius * Mathf.Sin(angle));
    }

    void FixedUpdate()
    {
        if (m_Done)
            return;
        if (m_Step > 0)
        {
            Debug.Log("DemoTriggerWalls: step " + m_Step + Events);
            Events.Length = 0;
        }
        if (m_Step == kSteps)
        {
            m_Done = true;
            Debug.Log("DemoTriggerWalls: done");
            Application.Quit();
            return;
        }
        ++m_Step;
        for (int k = 0; k < kBullets; ++k)
        {
            Vector3 at = m_Start[k] + new Vector3(m_Speed[k] * m_Step, 0f, 0f);
            m_Long[k].MovePosition(at);
            m_Short[k].MovePosition(at + new Vector3(0f, kShortHeight, 0f));
        }
        for (int m = 0; m < kMovers; ++m)
            m_Movers[m].MovePosition(MoverAt(m, m_Step));
    }
}
