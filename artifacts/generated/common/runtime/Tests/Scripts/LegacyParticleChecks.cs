using System;
using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the legacy particle bindings; one answer a line.
public static partial class BindingChecks
{
    static string L(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    public static string LegacyParticleAccessors()
    {
        var sb = new StringBuilder();
        var go = new GameObject("legacy particles");
        EllipsoidParticleEmitter emitter = go.AddComponent<EllipsoidParticleEmitter>();
        ParticleAnimator animator = go.AddComponent<ParticleAnimator>();
        ParticleRenderer renderer = go.AddComponent<ParticleRenderer>();
        emitter.emit = false;
        emitter.minSize = -1f;
        emitter.maxEnergy = -2f;
        emitter.rndAngularVelocity = -5f;
        emitter.angularVelocity = -5f;
        emitter.emitterVelocityScale = -3f;
        sb.Append("clamped ").Append(L(emitter.minSize)).Append(' ').Append(L(emitter.maxEnergy)).Append(' ').Append(L(emitter.rndAngularVelocity))
          .Append(' ').Append(L(emitter.angularVelocity)).Append(' ').Append(L(emitter.emitterVelocityScale)).Append('\n');
        emitter.worldVelocity = new Vector3(1, 2, 3);
        emitter.useWorldSpace = false;
        sb.Append("vector ").Append(L(emitter.worldVelocity.y)).Append(' ').Append(emitter.useWorldSpace).Append(' ').Append(emitter.emit).Append('\n');
        emitter.useWorldSpace = true;

        // One particle of known values, read back in degrees and float colours.
        emitter.Emit(new Vector3(1, 2, 3), new Vector3(4, 5, 6), 0.5f, 2f, new Color(1f, 0.5f, 0.2f, 1f), 90f, 45f);
        Particle[] read = emitter.particles;
        Particle p = read[0];
        sb.Append("emit3 ").Append(read.Length).Append(' ').Append(L(p.position.z)).Append(' ').Append(L(p.velocity.x)).Append(' ').Append(L(p.size))
          .Append(' ').Append(L(p.energy)).Append(' ').Append(L(p.startEnergy)).Append(' ').Append(Math.Round(p.rotation, 3)).Append(' ')
          .Append(Math.Round(p.angularVelocity, 3)).Append(' ').Append(L(p.color.g * 255f)).Append('\n');
        // A negative count emits nothing; a positive one that many.
        emitter.Emit(-2);
        int afterNegative = emitter.particleCount;
        emitter.Emit(3);
        sb.Append("emit2 ").Append(afterNegative).Append(' ').Append(emitter.particleCount).Append('\n');
        // Writing: particles without energy are dropped; a null array removes every particle.
        var written = new Particle[4];
        for (int i = 0; i < written.Length; ++i)
        {
            written[i].position = new Vector3(i, 0, 0);
            written[i].energy = i == 1 ? 0f : 1f;
        }
        emitter.particles = written;
        read = emitter.particles;
        sb.Append("write ").Append(emitter.particleCount).Append(' ').Append(L(read[1].position.x)).Append(' ').Append(L(read[1].startEnergy));
        emitter.particles = null;
        sb.Append(' ').Append(emitter.particleCount).Append('\n');
        emitter.Emit(2);
        emitter.ClearParticles();
        sb.Append("clear ").Append(emitter.particleCount).Append('\n');
        // Simulate runs one update with the given time, also below the frame threshold.
        emitter.emit = true;
        emitter.maxEnergy = 1f;
        emitter.minEmission = 100f;
        emitter.maxEmission = 100f;
        emitter.Simulate(0.055f);
        sb.Append("simulate ").Append(emitter.particleCount).Append('\n');
        emitter.enabled = false;
        emitter.Simulate(0.05f);
        sb.Append("disabled ").Append(emitter.particleCount).Append(' ').Append(emitter.enabled).Append('\n');

        // The animator: damping unclamped here, autodestruct, the five colours and their checks.
        animator.damping = 2f;
        animator.autodestruct = true;
        animator.force = new Vector3(0, -9, 0);
        Color[] keys = animator.colorAnimation;
        sb.Append("animator ").Append(L(animator.damping)).Append(' ').Append(animator.autodestruct).Append(' ').Append(L(animator.force.y))
          .Append(' ').Append(keys.Length).Append(' ').Append(L(keys[0].a * 255f)).Append(' ').Append(L(keys[2].a * 255f)).Append('\n');
        try
        {
            animator.colorAnimation = new Color[4];
            sb.Append("four colours accepted\n");
        }
        catch (Exception e)
        {
            sb.Append("four ").Append(e.GetType().Name).Append(':').Append(e.Message).Append('\n');
        }
        try
        {
            animator.colorAnimation = null;
            sb.Append("null accepted\n");
        }
        catch (NullReferenceException e)
        {
            sb.Append("null NullReferenceException:").Append(e.Message).Append('\n');
        }
        keys[1] = new Color(0f, 1f, 0f, 0.5f);
        animator.colorAnimation = keys;
        sb.Append("colours ").Append(L(animator.colorAnimation[1].g)).Append(' ').Append(L(animator.colorAnimation[1].a * 255f)).Append('\n');

        // The renderer: mode and size unchecked, the tiles rebuilt from the grid or set by the script.
        renderer.particleRenderMode = (ParticleRenderMode)7;
        renderer.maxParticleSize = -1f;
        renderer.uvAnimationXTile = 2;
        renderer.uvAnimationYTile = 2;
        Rect[] tiles = renderer.uvTiles;
        sb.Append("renderer ").Append((int)renderer.particleRenderMode).Append(' ').Append(L(renderer.maxParticleSize)).Append(' ').Append(tiles.Length)
          .Append(' ').Append(L(tiles[1].x)).Append(' ').Append(L(tiles[1].y)).Append(' ').Append(L(tiles[2].y)).Append('\n');
        renderer.uvTiles = new Rect[0];
        int none = renderer.uvTiles.Length;
        renderer.uvAnimationXTile = 3;
        renderer.uvAnimationCycles = -2f;
        sb.Append("tiles ").Append(none).Append(' ').Append(renderer.uvTiles.Length).Append(' ').Append(L(renderer.uvAnimationCycles)).Append('\n');
        try
        {
            renderer.uvTiles = null;
            sb.Append("null tiles accepted\n");
        }
        catch (NullReferenceException e)
        {
            sb.Append("null tiles NullReferenceException:").Append(e.Message).Append('\n');
        }

        Object.DestroyImmediate(go);
        try
        {
            int count = emitter.particleCount;
            sb.Append("destroyed ").Append(count);
        }
        catch (NullReferenceException e)
        {
            sb.Append("destroyed NullReferenceException: ").Append(e.Message);
        }
        return sb.ToString();
    }
}
