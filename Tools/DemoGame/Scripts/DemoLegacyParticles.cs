using System;
using System.Globalization;
using QorvaEngine;

// The legacy particle test game's script (DemoLegacyParticleSettings.h). On the emitter (role 0)
// it logs every frame's number, time step and the particle count its Update sees (the count the
// legacy particles left at the end of the frame before), and at frame 12 adds one particle of its
// own through Emit; on the floor (role 1) it only listens. Both log every OnParticleCollision.
public class DemoLegacyParticles : MonoBehaviour
{
    public int role;
    static int s_Frame;
    ParticleEmitter m_Emitter;

    // The particle Emit adds (kScriptEmitFrame and the kScript* values of the settings).
    const int EmitFrame = 12;

    void Start()
    {
        if (role == 0)
            m_Emitter = GetComponent<ParticleEmitter>();
    }

    void Update()
    {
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
