using System.Globalization;
using QorvaEngine;

// The cloth cape game's script (DemoClothCape.h). Builds two shoulders, horizontal capsule colliders
// of radius 0.4 along x, and over each a level 1 m cape of 11 x 11 vertices 0.2 m above its top, a
// Cloth on a SkinnedMeshRenderer with every setting at its default but the friction (0.5, the
// default, and 1). Logs each cape's settings, then every ten frames the mean of its particles and
// its middle particle in world space; quits after 320 frames. Both capes are in the camera's view:
// a cloth is stepped only while its renderer is seen.
public class DemoClothCape : MonoBehaviour
{
    const int kGrid = 11, kFrames = 320;
    const float kSpacing = 0.1f, kRadius = 0.4f, kHeight = 2.0f, kDrop = 0.2f;
    static readonly float[] kFriction = { 0.5f, 1f };
    static readonly Vector3[] kShoulder = { new Vector3(-2f, 1f, 0f), new Vector3(2f, 1f, 0f) };
    Cloth[] m_Capes;

    static string R(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
    static string R(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

    static Mesh CapeMesh()
    {
        var vertices = new Vector3[kGrid * kGrid];
        for (int row = 0; row < kGrid; ++row)
            for (int column = 0; column < kGrid; ++column)
                vertices[row * kGrid + column] = new Vector3(column * kSpacing, 0f, -row * kSpacing);
        var triangles = new int[(kGrid - 1) * (kGrid - 1) * 6];
        int t = 0;
        for (int row = 0; row + 1 < kGrid; ++row)
            for (int column = 0; column + 1 < kGrid; ++column)
            {
                int a = row * kGrid + column, b = a + 1, c = a + kGrid, d = c + 1;
                triangles[t++] = a; triangles[t++] = c; triangles[t++] = b;
                triangles[t++] = b; triangles[t++] = c; triangles[t++] = d;
            }
        var mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.RecalculateNormals();
        mesh.RecalculateBounds();
        return mesh;
    }

    void Start()
    {
        Time.captureFramerate = 60;
        m_Capes = new Cloth[kFriction.Length];
        for (int k = 0; k < kFriction.Length; ++k)
        {
            var shoulder = new GameObject("Shoulder " + k);
            shoulder.transform.position = kShoulder[k];
            CapsuleCollider capsule = shoulder.AddComponent<CapsuleCollider>();
            capsule.direction = 0;
            capsule.radius = kRadius;
            capsule.height = kHeight;

            var cape = new GameObject("Cape " + k);
            float half = (kGrid - 1) * kSpacing * 0.5f;
            cape.transform.position = kShoulder[k] + new Vector3(-half, kRadius + kDrop, half);
            cape.AddComponent<SkinnedMeshRenderer>().sharedMesh = CapeMesh();
            Cloth cloth = cape.AddComponent<Cloth>();
            cloth.friction = kFriction[k];
            cloth.capsuleColliders = new CapsuleCollider[] { capsule };
            m_Capes[k] = cloth;
            Debug.Log("DemoClothCape: cape " + k + " friction " + R(cloth.friction) + " virtual particles " + R(cloth.useVirtualParticles) +
                      " particles " + cloth.vertices.Length + " axis y " + R(kShoulder[k].y) + " z " + R(kShoulder[k].z) + " centre x " +
                      R(kShoulder[k].x));
        }
    }

    void Update()
    {
        int frame = Time.frameCount;
        if (frame % 10 == 0)
            for (int k = 0; k < m_Capes.Length; ++k)
            {
                Vector3[] particles = m_Capes[k].vertices;
                Transform frameOf = m_Capes[k].transform;
                Vector3 sum = Vector3.zero;
                foreach (Vector3 p in particles)
                    sum += frameOf.TransformPoint(p);
                Vector3 middle = frameOf.TransformPoint(particles[(kGrid / 2) * kGrid + kGrid / 2]);
                Debug.Log("DemoClothCape: cape " + k + " frame " + frame + " mean " + R(sum * (1f / particles.Length)) + " middle " + R(middle));
            }
        if (frame >= kFrames)
            Application.Quit();
    }
}
