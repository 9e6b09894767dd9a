using System.Globalization;
using System.Text;
using QorvaEngine;

// The primitives game's script (DemoAssetGames.h). Reads the vertices and triangles of every
// primitive's mesh; makes a Plane primitive at (1, 0.5, -2), turned 30 degrees about y and 20 about
// x, scaled (1.5, 1, 0.8), logs its matrix and casts rays on a slant at points of a 21 x 21 grid over
// its whole surface (0.01 inside its edges) and at points 0.05 beyond its four edges; drops a ball
// (a Sphere primitive with a body) from 2 m over a level Plane at (50, 0, 0) and logs it every ten
// fixed steps; makes one of each primitive far from the rest, logs its collider and casts 150 rays
// at it from all round (at points of a box a quarter larger than its mesh's bounds, from a sphere
// around it; at the Plane and the Quad from the side their face looks to); quits after 200 (one
// fixed step a frame).
public class DemoPrimitives : MonoBehaviour
{
    const int kGrid = 21, kSteps = 200, kRaysAt = 3, kProbeRays = 150;
    const float kInside = 4.99f, kBeyond = 5.05f, kRayLength = 5f, kProbeSpacing = 40f;
    static readonly Vector3 kSlant = new Vector3(0.2f, -1f, 0.1f);
    GameObject m_Plane;
    GameObject[] m_Probes = new GameObject[6];
    Rigidbody m_Ball;
    int m_Step;
    uint m_Random;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string R(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void Start()
    {
        for (int type = 0; type <= 5; ++type)
        {
            GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)type);
            Mesh mesh = primitive.GetComponent<MeshFilter>().sharedMesh;
            Vector3[] vertices = mesh.vertices;
            int[] triangles = mesh.triangles;
            var sb = new StringBuilder("DemoPrimitives: mesh ").Append(primitive.name).Append(" readable ").Append(mesh.isReadable);
            sb.Append(" vertices ").Append(vertices.Length);
            foreach (Vector3 v in vertices)
                sb.Append(' ').Append(R(v));
            sb.Append(" triangles ").Append(triangles.Length);
            foreach (int i in triangles)
                sb.Append(' ').Append(i);
            Debug.Log(sb.ToString());
            Destroy(primitive);
        }

        m_Plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
        m_Plane.name = "Tilted Plane";
        m_Plane.transform.position = new Vector3(1f, 0.5f, -2f);
        m_Plane.transform.rotation = Quaternion.AngleAxis(30f, Vector3.up) * Quaternion.AngleAxis(20f, Vector3.right);
        m_Plane.transform.localScale = new Vector3(1.5f, 1f, 0.8f);
        Matrix4x4 m = m_Plane.transform.localToWorldMatrix;
        Debug.Log("DemoPrimitives: plane matrix " + R(m.m00) + " " + R(m.m01) + " " + R(m.m02) + " " + R(m.m03) + " " + R(m.m10) + " " +
                  R(m.m11) + " " + R(m.m12) + " " + R(m.m13) + " " + R(m.m20) + " " + R(m.m21) + " " + R(m.m22) + " " + R(m.m23));

        GameObject floor = GameObject.CreatePrimitive(PrimitiveType.Plane);
        floor.name = "Level Plane";
        floor.transform.position = new Vector3(50f, 0f, 0f);
        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.name = "Ball";
        ball.transform.position = new Vector3(50.7f, 2f, -1.3f);
        m_Ball = ball.AddComponent<Rigidbody>();

        for (int type = 0; type <= 5; ++type)
        {
            GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)type);
            primitive.transform.position = new Vector3(-200f - kProbeSpacing * type, 20f, 60f);
            m_Probes[type] = primitive;
            Collider collider = primitive.GetComponent<Collider>();
            var sb = new StringBuilder("DemoPrimitives: collider ").Append(primitive.name).Append(" at ").Append(R(primitive.transform.position));
            sb.Append(" class ").Append(collider.GetType().Name);
            CapsuleCollider capsule = collider as CapsuleCollider;
            if (capsule != null)
                sb.Append(" height ").Append(R(capsule.height)).Append(" radius ").Append(R(capsule.radius)).Append(" direction ").Append(capsule.direction)
                  .Append(" center ").Append(R(capsule.center));
            SphereCollider sphere = collider as SphereCollider;
            if (sphere != null)
                sb.Append(" radius ").Append(R(sphere.radius)).Append(" center ").Append(R(sphere.center));
            BoxCollider box = collider as BoxCollider;
            if (box != null)
                sb.Append(" size ").Append(R(box.size)).Append(" center ").Append(R(box.center));
            Debug.Log(sb.ToString());
        }
    }

    // Uniform in [0, 1), the same sequence on every run.
    float Next()
    {
        m_Random = m_Random * 1664525u + 1013904223u;
        return (m_Random >> 8) / 16777216f;
    }

    void Probe(int type)
    {
        GameObject primitive = m_Probes[type];
        Mesh mesh = primitive.GetComponent<MeshFilter>().sharedMesh;
        Vector3 centre = primitive.transform.position;
        Vector3 reach = mesh.bounds.extents * 1.25f;
        // The Plane and the Quad are single faces: their rays come from the side they face.
        bool flat = type >= 4;
        Vector3 front = mesh.normals[0];
        float distance = 2f * reach.magnitude + 1f;
        m_Random = 7919u * (uint)(type + 1);
        for (int cast = 0; cast < kProbeRays;)
        {
            float z = 2f * Next() - 1f, angle = 2f * Mathf.PI * Next();
            float ring = Mathf.Sqrt(Mathf.Max(0f, 1f - z * z));
            Vector3 from = new Vector3(ring * Mathf.Cos(angle), ring * Mathf.Sin(angle), z);
            Vector3 at = new Vector3((2f * Next() - 1f) * reach.x, (2f * Next() - 1f) * reach.y, (2f * Next() - 1f) * reach.z);
            if (flat && Vector3.Dot(from, front) < 0.2f)
                continue;
            ++cast;
            Vector3 origin = centre + from * distance;
            Vector3 direction = (centre + at - origin).normalized;
            RaycastHit hit;
            bool hits = Physics.Raycast(origin, direction, out hit, 2f * distance);
            string what = hits ? " point " + R(hit.point) + " normal " + R(hit.normal) + " distance " + R(hit.distance) + " collider " +
                                 hit.collider.name : "";
            Debug.Log("DemoPrimitives: probe " + primitive.name + " origin " + R(origin) + " direction " + R(direction) + " hit " + hits + what);
        }
    }

    void Cast(float u, float v)
    {
        Vector3 direction = kSlant.normalized;
        Vector3 origin = m_Plane.transform.TransformPoint(new Vector3(u, 0f, v)) - direction * kRayLength;
        RaycastHit hit;
        bool hits = Physics.Raycast(origin, direction, out hit, 100f);
        string what = hits ? " point " + R(hit.point) + " normal " + R(hit.normal) + " distance " + R(hit.distance) + " collider " +
                             hit.collider.name : "";
        Debug.Log("DemoPrimitives: ray " + R(u) + " " + R(v) + " origin " + R(origin) + " direction " + R(direction) + " hit " + hits + what);
    }

    void FixedUpdate()
    {
        ++m_Step;
        if (m_Step == kRaysAt)
        {
            for (int i = 0; i < kGrid; ++i)
                for (int j = 0; j < kGrid; ++j)
                    Cast(-kInside + 2f * kInside * i / (kGrid - 1), -kInside + 2f * kInside * j / (kGrid - 1));
            for (int i = 0; i < kGrid; ++i)
            {
                float along = -kInside + 2f * kInside * i / (kGrid - 1);
                Cast(-kBeyond, along);
                Cast(kBeyond, along);
                Cast(along, -kBeyond);
                Cast(along, kBeyond);
            }
            for (int type = 0; type <= 5; ++type)
                Probe(type);
        }
        if (m_Step % 10 == 0)
            Debug.Log("DemoPrimitives: ball step " + m_Step + " position " + R(m_Ball.position) + " velocity " + R(m_Ball.velocity));
        if (m_Step == kSteps)
            Application.Quit();
    }
}
