using System;
using System.Globalization;
using QorvaEngine;

// The legacy particle test game's script (DemoLegacyParticleSettings.h). On the emitter (role 0)
// it logs every frame's number, time step and the particle count its Update sees (the count the
// legacy particles left at the end of the frame before), and at frame 12 adds one particle of its
// own through Emit; on the floor (role 1) it only listens. Both log every OnParticleCollision. On the
// spray (role 2, a still mesh emitter whose MeshFilter has no mesh) it emits three particles at its
// frame 3, gives the filter a mesh of four vertices at frame 4, emits six at frame 5, and at frame 6
// logs every particle it reads back through ParticleEmitter.particles.
public class DemoLegacyParticles : MonoBehaviour
{
    public int role;
    static int s_Frame;
    ParticleEmitter m_Emitter;

    // The particle Emit adds (kScriptEmitFrame and the kScript* values of the settings).
    const int EmitFrame = 12;

    // The spray's frames and counts (kSpray* of the settings).
    const int SprayEmitFrame = 3;
    const int SprayBefore = 3;
    const int SprayAfter = 6;
    int m_SprayFrame;

    void Start()
    {
        if (role == 0 || role == 2)
            m_Emitter = GetComponent<ParticleEmitter>();
    }

    void UpdateSpray()
    {
        ++m_SprayFrame;
        if (m_SprayFrame == SprayEmitFrame)
            m_Emitter.Emit(SprayBefore);
        else if (m_SprayFrame == SprayEmitFrame + 1)
        {
            Mesh mesh = new Mesh();
            mesh.vertices = new Vector3[] { new Vector3(-0.5f, 0.0f, 0.0f), new Vector3(0.5f, 0.0f, 0.0f), new Vector3(0.5f, 0.4f, 0.0f),
                                            new Vector3(-0.5f, 0.4f, 0.0f) };
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            GetComponent<MeshFilter>().sharedMesh = mesh;
        }
        else if (m_SprayFrame == SprayEmitFrame + 2)
            m_Emitter.Emit(SprayAfter);
        else if (m_SprayFrame == SprayEmitFrame + 3)
        {
            Particle[] particles = m_Emitter.particles;
            string text = "DemoLegacyParticles: spray count " + particles.Length + " of " + m_Emitter.particleCount;
            for (int i = 0; i < particles.Length; ++i)
            {
                Vector3 p = particles[i].position;
                text += "\nDemoLegacyParticles: spray " + i + " " + p.x.ToString("R", CultureInfo.InvariantCulture) + " " +
                        p.y.ToString("R", CultureInfo.InvariantCulture) + " " + p.z.ToString("R", CultureInfo.InvariantCulture);
            }
            Debug.Log(text);
        }
    }

    void Update()
    {
        if (role == 2)
            UpdateSpray();
        if (role != 0)
            return;
        ++s_Frame;
        if (s_Frame == EmitFrame)
            m_Emitter.Emit(new Vector3(1.2f, 0.9f, -0.5f), new Vector3(-0.4f, 0.1f, 0.0f), 0.7f, 2.0f, new Color(1.0f, 0.6f, 0.2f, 1.0f));
        Debug.Log("DemoLegacyParticles: frame " + s_Frame + " dt " + Time.deltaTime.ToString("R", CultureInfo.InvariantCulture) +
                  " count " + m_Emitter.particleCount);
    }

    void OnParticleCollision(GameObject other)
    {
        Debug.Log("DemoLegacyParticles: " + gameObject.name + " collision with " + other.name + " at frame " + s_Frame);
    }
}
