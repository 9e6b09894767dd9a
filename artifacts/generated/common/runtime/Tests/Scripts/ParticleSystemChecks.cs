using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the ParticleSystem bindings; one answer a line.
public static partial class BindingChecks
{
    static string P(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    public static string ParticleSystemAccessors()
    {
        var sb = new StringBuilder();
        var go = new GameObject("particles");
        ParticleSystem ps = go.AddComponent<ParticleSystem>();
        ps.Stop();
        ps.Clear();
        ps.simulationSpace = (ParticleSystemSimulationSpace)2;
        sb.Append("space ").Append((int)ps.simulationSpace);
        ps.simulationSpace = ParticleSystemSimulationSpace.Local;
        sb.Append(' ').Append((int)ps.simulationSpace).Append('\n');
        ps.randomSeed = 77;
        sb.Append("seed ").Append(ps.randomSeed).Append(' ').Append(ps.useAutoRandomSeed).Append('\n');
        ps.startRotation3D = new Vector3(1, 2, 3);
        sb.Append("rotation ").Append(P(ps.startRotation)).Append('\n');
        ps.startColor = new Color(1.2f, 0.5f, -1f, 1f);
        Color c = ps.startColor;
        sb.Append("color ").Append(P(c.r)).Append(' ').Append(P(c.g * 255f)).Append(' ').Append(P(c.b)).Append(' ').Append(P(c.a)).Append('\n');
        ps.maxParticles = -3;
        ps.playbackSpeed = -1f;
        sb.Append("unchecked ").Append(ps.maxParticles).Append(' ').Append(P(ps.playbackSpeed)).Append('\n');
        ps.maxParticles = 100;
        var records = new ParticleSystem.Particle[8];
        for (int i = 0; i < records.Length; ++i)
        {
            records[i].position = new Vector3(i, 0, 0);
            records[i].startLifetime = 2f;
            records[i].remainingLifetime = 1f;
            records[i].startSize = 1f;
        }
        ps.SetParticles(records, -1);
        sb.Append("set ").Append(ps.particleCount);
        ps.SetParticles(records, 100);
        sb.Append(' ').Append(ps.particleCount);
        ps.SetParticles(records, 3);
        sb.Append(' ').Append(ps.particleCount);
        ps.SetParticles(null, 5);
        sb.Append(' ').Append(ps.particleCount).Append('\n');
        ps.SetParticles(records, 5);
        var back = new ParticleSystem.Particle[10];
        back[9].randomSeed = 12345;
        int n = ps.GetParticles(back);
        sb.Append("get ").Append(n).Append(' ').Append(P(back[4].position.x)).Append(' ').Append(P(back[4].remainingLifetime))
          .Append(' ').Append(back[9].randomSeed).Append(' ').Append(ps.GetParticles(null)).Append('\n');
        ps.Play();
        sb.Append("play ").Append(ps.isPlaying).Append(' ').Append(ps.isPaused).Append(' ').Append(ps.isStopped).Append('\n');
        ps.Pause();
        sb.Append("pause ").Append(ps.isPlaying).Append(' ').Append(ps.isPaused).Append(' ').Append(ps.isStopped).Append('\n');
        Object.DestroyImmediate(go);
        try
        {
            int count = ps.particleCount;
            sb.Append("destroyed ").Append(count);
        }
        catch (NullReferenceException e)
        {
            sb.Append("destroyed NullReferenceException: ").Append(e.Message);
        }
        return sb.ToString();
    }
}
