using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the particle module structs, the renderer's accessors and the list forms of the
// extensions; one answer a line.
public static partial class BindingChecks
{
    static string PQ(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    static string ParticleRaised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (NullReferenceException e)
        {
            return "NullReferenceException: " + e.Message;
        }
    }

    static string ParticleCurve(ParticleSystem.MinMaxCurve c)
    {
        string text = (int)c.mode + " " + PQ(c.curveScalar) + " " + PQ(c.constantMin) + " " + PQ(c.constantMax);
        if (c.curveMin != null)
            text += " min" + ParticleKeys(c.curveMin);
        if (c.curveMax != null)
            text += " max" + ParticleKeys(c.curveMax);
        return text;
    }

    static string ParticleKeys(AnimationCurve curve)
    {
        string text = "";
        foreach (Keyframe k in curve.keys)
            text += " (" + PQ(k.time) + " " + PQ(k.value) + ")";
        return text;
    }

    public static string ParticleModuleConversions()
    {
        var sb = new StringBuilder();
        // A module struct a script made itself.
        var loose = new ParticleSystem.EmissionModule();
        sb.Append("loose set ").Append(ParticleRaised(() => loose.enabled = true)).Append('\n');
        sb.Append("loose get ").Append(loose.enabled).Append(' ').Append(ParticleRaised(() => { var r = loose.rate; })).Append('\n');
        sb.Append("loose bursts ").Append(ParticleRaised(() => loose.SetBursts(new ParticleSystem.Burst[2]))).Append(' ').Append(loose.burstCount).Append('\n');
        var looseCollision = new ParticleSystem.CollisionModule();
        sb.Append("loose planes ").Append(looseCollision.maxPlaneCount).Append(' ').Append(new ParticleSystem.TriggerModule().maxColliderCount)
          .Append(' ').Append(ParticleRaised(() => looseCollision.SetPlane(0, null))).Append('\n');

        var go = new GameObject("module checks");
        ParticleSystem ps = go.AddComponent<ParticleSystem>();
        ps.Stop();
        ParticleSystem.EmissionModule emission = ps.emission;
        emission.rate = new ParticleSystem.MinMaxCurve(2f, 8f);
        sb.Append("two constants ").Append(ParticleCurve(emission.rate)).Append(" scalar ").Append(PQ(ps.emissionRate)).Append('\n');
        emission.rate = new ParticleSystem.MinMaxCurve(0f, 0f);
        sb.Append("two zeros ").Append(ParticleCurve(emission.rate)).Append(" scalar ").Append(PQ(ps.emissionRate)).Append('\n');
        emission.rate = new ParticleSystem.MinMaxCurve(5f);
        var kept = new ParticleSystem.MinMaxCurve(1f, AnimationCurve.Linear(0, 0, 1, 1));
        var constant = kept;
        constant.mode = ParticleSystemCurveMode.Constant;
        constant.constantMax = 5f;
        MinMaxCurveInto(emission, ref constant);
        sb.Append("constant ").Append(ParticleCurve(emission.rate)).Append(" untouched ").Append(constant.curveMax != null && constant.curveMax.keys.Length == 2)
          .Append('\n');

        ParticleSystem.VelocityOverLifetimeModule velocity = ps.velocityOverLifetime;
        velocity.x = new ParticleSystem.MinMaxCurve(3f, (AnimationCurve)null);
        sb.Append("null curve ").Append(ParticleCurve(velocity.x)).Append('\n');
        velocity.y = new ParticleSystem.MinMaxCurve(2f, new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 2)),
                                                    new AnimationCurve(new Keyframe(0, 1), new Keyframe(0.5f, 3), new Keyframe(1, 1)));
        sb.Append("two curves ").Append(ParticleCurve(velocity.y)).Append('\n');

        var bursts = new ParticleSystem.Burst[6];
        for (int i = 0; i < bursts.Length; ++i)
            bursts[i] = new ParticleSystem.Burst(0.5f * i, (ushort)(10 + i), (ushort)(20 + i));
        emission.SetBursts(bursts, -1);
        var two = new ParticleSystem.Burst[2];
        int got = emission.GetBursts(two);
        sb.Append("bursts ").Append(emission.burstCount).Append(' ').Append(got).Append(' ').Append(PQ(two[1].time)).Append(' ')
          .Append(two[1].minCount).Append(' ').Append(two[1].maxCount).Append('\n');

        ParticleSystem.TextureSheetAnimationModule sheet = ps.textureSheetAnimation;
        sheet.cycleCount = 3;
        sb.Append("cycles ").Append(sheet.cycleCount).Append('\n');

        var plane = new GameObject("plane nine");
        ParticleSystem.CollisionModule collision = ps.collision;
        collision.SetPlane(9, plane.transform);
        sb.Append("planes ").Append(collision.GetPlane(5) == plane.transform).Append(' ').Append(collision.GetPlane(-3) == null).Append(' ')
          .Append(collision.maxPlaneCount).Append('\n');
        collision.collidesWith = -5;
        collision.quality = 2;
        collision.voxelSize = 0.25f;
        sb.Append("collision ").Append(collision.collidesWith).Append(' ').Append(collision.quality).Append(' ').Append(PQ(collision.voxelSize))
          .Append('\n');

        ParticleSystem.SubEmittersModule subs = ps.subEmitters;
        var child = new GameObject("child").AddComponent<ParticleSystem>();
        subs.birth1 = child;
        subs.SetDeath(2, child);
        sb.Append("subs ").Append(subs.birth1 == child).Append(' ').Append(subs.birth0 == null).Append(' ').Append(subs.GetDeath(2) == null)
          .Append(' ').Append(subs.death0 == null).Append(' ').Append(subs.death1 == null).Append('\n');

        ParticleSystem.ColorOverLifetimeModule colour = ps.colorOverLifetime;
        colour.color = new ParticleSystem.MinMaxGradient(new Color(1f, 0.5f, 0f, 1f));
        ParticleSystem.MinMaxGradient back = colour.color;
        sb.Append("colour ").Append((int)back.mode).Append(' ').Append(PQ(back.color.r)).Append(' ').Append(PQ(back.color.g * 255f)).Append(' ')
          .Append(PQ(back.color.b)).Append(' ').Append(PQ(back.color.a)).Append('\n');
        var gradient = new Gradient();
        gradient.SetKeys(new[] { new GradientColorKey(new Color(1f, 0f, 0f, 1f), 0f), new GradientColorKey(new Color(0f, 0f, 1f, 1f), 1f) },
                         new[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0f, 1f) });
        colour.color = gradient;
        back = colour.color;
        Color mid = back.gradient.Evaluate(0.5f);
        sb.Append("gradient ").Append((int)back.mode).Append(' ').Append(back.gradient != gradient).Append(' ').Append(PQ((float)Math.Round(mid.r * 100f)))
          .Append(' ').Append(PQ((float)Math.Round(mid.b * 100f))).Append(' ').Append(PQ((float)Math.Round(mid.a * 100f))).Append('\n');

        ParticleSystem.ColorBySpeedModule bySpeed = ps.colorBySpeed;
        bySpeed.range = new Vector2(2f, 7f);
        ParticleSystem.ShapeModule shape = ps.shape;
        shape.box = new Vector3(1f, 2f, 3f);
        sb.Append("range ").Append(PQ(bySpeed.range.y)).Append(" box ").Append(PQ(shape.box.z)).Append(" loose box ")
          .Append(PQ(new ParticleSystem.ShapeModule().box.z)).Append('\n');

        Object.DestroyImmediate(plane);
        Object.DestroyImmediate(child.gameObject);
        Object.DestroyImmediate(go);
        return sb.ToString();
    }

    static void MinMaxCurveInto(ParticleSystem.EmissionModule emission, ref ParticleSystem.MinMaxCurve curve)
    {
        // Read back into a struct whose curve references are set: a constant leaves them alone.
        emission.rate = curve;
        curve = ReadRateInto(emission, curve);
    }

    static ParticleSystem.MinMaxCurve ReadRateInto(ParticleSystem.EmissionModule emission, ParticleSystem.MinMaxCurve start)
    {
        Type t = typeof(ParticleSystem.EmissionModule);
        MethodInfo get = t.GetMethod("GetRate", BindingFlags.NonPublic | BindingFlags.Static);
        FieldInfo system = t.GetField("m_ParticleSystem", BindingFlags.NonPublic | BindingFlags.Instance);
        object[] args = { system.GetValue(emission), start };
        get.Invoke(null, args);
        return (ParticleSystem.MinMaxCurve)args[1];
    }

    public static string ParticleRendererAndLists()
    {
        var sb = new StringBuilder();
        var go = new GameObject("renderer checks");
        ParticleSystem ps = go.AddComponent<ParticleSystem>();
        // The system brings its renderer.
        ParticleSystemRenderer renderer = go.GetComponent<ParticleSystemRenderer>();
        ps.Stop();
        ps.Clear();
        renderer.renderMode = (ParticleSystemRenderMode)65540;
        renderer.sortMode = ParticleSystemSortMode.YoungestInFront;
        renderer.pivot = new Vector3(0.5f, 0f, -1f);
        renderer.normalDirection = 3f;
        sb.Append("renderer ").Append((int)renderer.renderMode).Append(' ').Append((int)renderer.sortMode).Append(' ').Append(PQ(renderer.pivot.z))
          .Append(' ').Append(PQ(renderer.normalDirection)).Append('\n');
        var meshes = new Mesh[4];
        for (int i = 0; i < meshes.Length; ++i)
        {
            meshes[i] = new Mesh();
            meshes[i].name = "mesh " + i;
            meshes[i].vertices = new[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0) };
            meshes[i].triangles = new[] { 0, 1, 2 };
        }
        renderer.SetMeshes(meshes, 2);
        var one = new Mesh[1];
        int n = renderer.GetMeshes(one);
        sb.Append("meshes ").Append(renderer.meshCount).Append(' ').Append(n).Append(' ').Append(one[0] == meshes[0]).Append(' ')
          .Append(renderer.mesh == meshes[0]).Append('\n');
        renderer.mesh = null;
        sb.Append("mesh null ").Append(renderer.mesh == null).Append(' ').Append(renderer.meshCount).Append('\n');

        // Seven particles hit two planes in one step: three the floor, four the wall.
        var floor = new GameObject("floor");
        var wall = new GameObject("wall");
        wall.transform.position = new Vector3(5f, 0f, 0f);
        wall.transform.rotation = Quaternion.Euler(0f, 0f, 90f);
        ParticleSystem.CollisionModule collision = ps.collision;
        collision.enabled = true;
        collision.type = 0;
        collision.SetPlane(0, floor.transform);
        collision.SetPlane(1, wall.transform);
        collision.usesCollisionMessages = true;
        ParticleSystem.EmissionModule emission = ps.emission;
        emission.enabled = false;
        var emit = new ParticleSystem.EmitParams();
        emit.startLifetime = 10f;
        emit.startSize = 1f;
        for (int i = 0; i < 7; ++i)
        {
            bool onFloor = i < 3;
            emit.position = onFloor ? new Vector3(i - 2f, 0.6f, 0f) : new Vector3(4.4f, 3f + i, 0f);
            emit.velocity = onFloor ? new Vector3(0f, -10f, 0f) : new Vector3(10f, 0f, 0f);
            ps.Emit(emit, 1);
        }
        ps.Simulate(0.02f, true, false);
        var events = new List<ParticleCollisionEvent>();
        int version = ListVersion(events);
        int floorHits = ps.GetCollisionEvents(floor, events);
        sb.Append("events ").Append(ps.GetSafeCollisionEventSize()).Append(' ').Append(events.Count).Append(' ').Append(floorHits).Append(' ')
          .Append(ListVersion(events) - version).Append(' ').Append(PQ(events[0].normal.y)).Append('\n');
        int wallHits = ps.GetCollisionEvents(wall, events);
        sb.Append("wall ").Append(wallHits).Append(' ').Append(events.Count).Append(' ').Append(PQ(events[0].normal.x)).Append('\n');
        sb.Append("no object ").Append(ParticleRaised(() => ps.GetCollisionEvents(null, events))).Append('\n');
        sb.Append("no list ").Append(ParticleRaised(() => ps.GetCollisionEvents(floor, (List<ParticleCollisionEvent>)null))).Append('\n');

        // Trigger particles: the enter action is not the callback: nothing listed.
        var triggered = new List<ParticleSystem.Particle>();
        triggered.Add(new ParticleSystem.Particle());
        int entered = ps.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, triggered);
        sb.Append("trigger ").Append(entered).Append(' ').Append(triggered.Count).Append(' ')
          .Append(ps.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Enter)).Append(' ')
          .Append(ParticleRaised(() => ps.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, triggered, -1, 1))).Append('\n');

        // The current size and colour of a record through the size and colour modules.
        var records = new ParticleSystem.Particle[1];
        ps.GetParticles(records);
        ParticleSystem.SizeOverLifetimeModule size = ps.sizeOverLifetime;
        size.enabled = true;
        size.x = new ParticleSystem.MinMaxCurve(0.5f);
        Vector3 size3 = records[0].GetCurrentSize3D(ps);
        ParticleSystem.ColorOverLifetimeModule colour = ps.colorOverLifetime;
        colour.enabled = true;
        colour.color = new ParticleSystem.MinMaxGradient(new Color(1f, 0f, 0f, 1f));
        Color32 c = records[0].GetCurrentColor(ps);
        sb.Append("current ").Append(PQ(records[0].GetCurrentSize(ps))).Append(' ').Append(PQ(size3.x)).Append(' ').Append(PQ(size3.z)).Append(' ')
          .Append(c.r).Append(' ').Append(c.g).Append(' ').Append(c.a).Append('\n');

        Object.DestroyImmediate(floor);
        Object.DestroyImmediate(wall);
        foreach (Mesh m in meshes)
            Object.DestroyImmediate(m);
        Object.DestroyImmediate(go);
        sb.Append("destroyed ").Append(ParticleRaised(() => { var m = renderer.renderMode; }));
        return sb.ToString();
    }

    static int ListVersion<T>(List<T> list)
    {
        FieldInfo field = typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance);
        return field != null ? (int)field.GetValue(list) : -1;
    }

    // The names of the table that have no internal-call method of that name in their class.
    public static string ParticleBindingExterns()
    {
        string path = Environment.GetEnvironmentVariable("QORVA_PARTICLE_BINDING_NAMES");
        var sb = new StringBuilder();
        int found = 0;
        Assembly engine = typeof(ParticleSystem).Assembly;
        foreach (string line in System.IO.File.ReadAllLines(path))
        {
            if (line.Length == 0)
                continue;
            int colons = line.IndexOf("::", StringComparison.Ordinal);
            string typeName = line.Substring(0, colons).Replace('/', '+');
            string member = line.Substring(colons + 2);
            Type type = engine.GetType(typeName);
            bool ok = false;
            if (type != null)
                foreach (MethodInfo m in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance |
                                                         BindingFlags.DeclaredOnly))
                    if (m.Name == member && (m.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        ok = true;
            if (ok)
                ++found;
            else
                sb.Append("missing ").Append(line).Append('\n');
        }
        sb.Append("externs ").Append(found);
        return sb.ToString();
    }
}
