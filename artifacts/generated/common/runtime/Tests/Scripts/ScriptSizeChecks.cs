using System;
using System.Globalization;
using System.Text;
using QorvaEngine;

// Sizes and times a script gives past what the machine can hold or step through: each call
// answers (a logged error, the old value kept) and returns.
public static partial class BindingChecks
{
    public static string ScriptGivenSizes()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Sizes");
        Transform transform = go.transform;
        int capacity = transform.hierarchyCapacity;
        transform.hierarchyCapacity = int.MaxValue;
        sb.Append("capacity ").Append(transform.hierarchyCapacity == capacity).Append(' ');
        transform.hierarchyCapacity = 64;
        sb.Append(transform.hierarchyCapacity).Append('\n');

        LineRenderer line = go.AddComponent<LineRenderer>();
        line.SetVertexCount(3);
        line.SetVertexCount(int.MaxValue);
        line.SetPosition(2, Vector3.one);  // still three positions: in range
        line.SetPosition(3, Vector3.one);  // out of range: one logged error

        var mesh = new Mesh();
        mesh.subMeshCount = 2;
        mesh.subMeshCount = int.MaxValue;
        sb.Append("submeshes ").Append(mesh.subMeshCount).Append('\n');

        CanvasRenderer canvasRenderer = new GameObject("SizesCanvas").AddComponent<CanvasRenderer>();
        canvasRenderer.materialCount = 2;
        canvasRenderer.materialCount = int.MaxValue;
        canvasRenderer.popMaterialCount = 1;
        canvasRenderer.popMaterialCount = int.MaxValue;
        sb.Append("materials ").Append(canvasRenderer.materialCount).Append(' ').Append(canvasRenderer.popMaterialCount).Append('\n');

        // A particle limit raised past the memory: the huge emissions make nothing, a small one works.
        ParticleSystem burst = new GameObject("SizesEmit").AddComponent<ParticleSystem>();
        burst.Stop();
        burst.Clear();
        burst.maxParticles = int.MaxValue;
        burst.Emit(int.MaxValue);
        burst.Emit(new ParticleSystem.EmitParams(), int.MaxValue);
        sb.Append("emitted ").Append(burst.particleCount).Append(' ');
        burst.Emit(3);
        sb.Append(burst.particleCount).Append('\n');
        return sb.ToString();
    }

    // Every overload of Simulate with times no run of steps can lose, endless and not a number:
    // each returns, with the cycle time inside the duration.
    public static string SimulateEndlessTimes()
    {
        var sb = new StringBuilder();
        ParticleSystem ps = new GameObject("SimulateEndless").AddComponent<ParticleSystem>();
        foreach (float t in new[] { 1e30f, float.PositiveInfinity, float.NaN, float.MaxValue })
        {
            ps.Simulate(t);
            bool first = ps.time >= 0f && ps.time <= ps.duration;
            ps.Simulate(t, true, false);
            bool second = ps.time >= 0f && ps.time <= ps.duration;
            ps.Simulate(t, true, false, false);
            bool third = ps.time >= 0f && ps.time <= ps.duration;
            ps.Simulate(t, true, true, true);
            bool fourth = ps.time >= 0f && ps.time <= ps.duration;
            sb.Append(t.ToString("R", CultureInfo.InvariantCulture)).Append(' ').Append(first).Append(' ').Append(second).Append(' ')
              .Append(third).Append(' ').Append(fourth).Append(' ').Append(ps.particleCount <= ps.maxParticles).Append('\n');
        }
        // A later short run still simulates (the pending time was not left endless or not a number).
        ps.Simulate(0.5f, true, true, true);
        sb.Append("after ").Append(ps.time > 0f && ps.time <= ps.duration).Append('\n');
        return sb.ToString();
    }
}
