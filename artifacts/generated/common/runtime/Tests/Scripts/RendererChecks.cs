using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Rendering;
using Object = QorvaEngine.Object;

// Checks of the renderer-family and property-block bindings; one answer a line.
public static partial class BindingChecks
{
    static Material FindMaterial(string name)
    {
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(Material)))
            if (o.name == name)
                return (Material)o;
        return null;
    }

    static string Names(Material[] materials)
    {
        var names = new List<string>();
        foreach (Material m in materials)
            names.Add(m == null ? "null" : m.name);
        return string.Join(",", names.ToArray());
    }

    static object CallRenderer(Renderer renderer, string name, params object[] arguments)
    {
        const BindingFlags flags = BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public;
        return typeof(Renderer).GetMethod(name, flags).Invoke(renderer, arguments);
    }

    // Material slots: shared and instantiated materials, the slot count rules and refusals.
    public static string RendererMaterials()
    {
        var sb = new StringBuilder();
        Material a = FindMaterial("BindingMaterialA");
        Material b = FindMaterial("BindingMaterialB");
        Material c = FindMaterial("BindingMaterialC");
        var go = new GameObject("Materials");
        MeshRenderer r = go.AddComponent<MeshRenderer>();
        sb.Append("empty ").Append(r.sharedMaterials.Length).Append(' ').Append(r.sharedMaterial == null).Append(' ').Append(r.material == null).Append('\n');
        r.sharedMaterial = a;
        sb.Append("one ").Append(Names(r.sharedMaterials)).Append('\n');
        r.sharedMaterials = new[] { a, null, b };
        r.sharedMaterial = b;
        sb.Append("three ").Append(Names(r.sharedMaterials)).Append('\n');
        var two = new GameObject("Two").AddComponent<MeshRenderer>();
        two.sharedMaterials = new[] { a, b };
        CallRenderer(two, "SetSubsetIndex", 5, 0);
        sb.Append("subset 5 ").Append(two.sharedMaterials.Length).Append('\n');
        sb.Append("null array ").Append(Outcome(() => r.sharedMaterials = null)).Append(' ').Append(Outcome(() => r.materials = null)).Append('\n');
        var withC = new GameObject("WithC").AddComponent<MeshRenderer>();
        withC.sharedMaterials = new[] { a, c };
        Object.DestroyImmediate(c);
        sb.Append("destroyed ").Append(Names(withC.sharedMaterials)).Append('\n');
        Material own = r.material;
        sb.Append("instance ").Append(own != b).Append(' ').Append(r.sharedMaterial == own).Append(' ').Append(r.material == own).Append(' ')
          .Append(Names(r.materials) == Names(r.sharedMaterials)).Append(' ').Append(r.sharedMaterials[1] == null).Append('\n');
        foreach (GameObject o in new[] { go, two.gameObject, withC.gameObject })
            Object.DestroyImmediate(o);
        return sb.ToString();
    }

    // The renderer's flag bits and plain values.
    public static string RendererFlags()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Flags");
        go.transform.position = new Vector3(5, 5, 5);
        MeshRenderer r = go.AddComponent<MeshRenderer>();
        foreach (int mode in new[] { 2, 3, 6, 0 })
        {
            r.shadowCastingMode = (ShadowCastingMode)mode;
            sb.Append("cast ").Append(mode).Append(' ').Append((int)r.shadowCastingMode).Append(' ').Append(r.castShadows).Append('\n');
        }
        r.shadowCastingMode = ShadowCastingMode.TwoSided;
        r.castShadows = true;
        sb.Append("castShadows true ").Append(r.shadowCastingMode).Append('\n');
        r.receiveShadows = false;
        r.motionVectors = true;
        r.lightProbeUsage = (LightProbeUsage)5;
        r.reflectionProbeUsage = (ReflectionProbeUsage)6;
        sb.Append("bits ").Append(r.receiveShadows).Append(' ').Append(r.motionVectors).Append(' ').Append((int)r.lightProbeUsage).Append(' ')
          .Append(r.useLightProbes).Append(' ').Append((int)r.reflectionProbeUsage).Append('\n');
        r.useLightProbes = false;
        sb.Append("probes off ").Append(r.lightProbeUsage).Append('\n');
        r.sortingOrder = 40000;
        r.sortingLayerID = 0;
        sb.Append("sorting ").Append(r.sortingOrder).Append(' ').Append(r.sortingLayerName).Append(' ').Append(r.sortingLayerID).Append('\n');
        r.lightmapIndex = 3;
        r.realtimeLightmapIndex = 7;
        Vector4 st;
        st.x = 0.5f; st.y = 0.25f; st.z = 0.125f; st.w = 1f;
        r.lightmapScaleOffset = st;
        sb.Append("lightmap ").Append(r.lightmapIndex).Append(' ').Append(r.realtimeLightmapIndex).Append(' ').Append(r.lightmapScaleOffset.y).Append(' ')
          .Append(r.realtimeLightmapScaleOffset.y).Append(' ').Append(r.isPartOfStaticBatch).Append('\n');
        r.probeAnchor = go.transform;
        r.lightProbeProxyVolumeOverride = go;
        sb.Append("references ").Append(r.probeAnchor == go.transform).Append(' ').Append(r.lightProbeProxyVolumeOverride == go).Append(' ');
        r.probeAnchor = null;
        sb.Append(r.probeAnchor == null).Append('\n');
        Bounds bounds = r.bounds;
        sb.Append("bounds ").Append(bounds.center.x).Append(' ').Append(bounds.extents.y).Append(' ').Append(r.isVisible).Append(' ').Append(r.enabled);
        r.enabled = false;
        sb.Append(' ').Append(r.enabled).Append('\n');
        Object.DestroyImmediate(go);
        return sb.ToString();
    }

    public static string RendererCompanions()
    {
        var sb = new StringBuilder();
        var go = new GameObject("Companions");
        Projector p = go.AddComponent<Projector>();
        p.fieldOfView = 0f;
        p.nearClipPlane = 0f;
        p.farClipPlane = 0f;
        p.ignoreLayers = -1;
        sb.Append("projector ").Append(p.fieldOfView.ToString("R", CultureInfo.InvariantCulture)).Append(' ')
          .Append(p.nearClipPlane.ToString("R", CultureInfo.InvariantCulture)).Append(' ')
          .Append(p.farClipPlane.ToString("R", CultureInfo.InvariantCulture)).Append(' ').Append(p.ignoreLayers).Append(' ').Append(p.material == null).Append('\n');
        var lineObject = new GameObject("Line");
        LineRenderer line = lineObject.AddComponent<LineRenderer>();
        line.SetVertexCount(-2);
        line.SetVertexCount(2);
        line.SetPosition(5, new Vector3(1, 1, 1));
        sb.Append("line positions ").Append(Outcome(() => line.SetPositions(null))).Append(' ');
        line.useWorldSpace = false;
        sb.Append(line.useWorldSpace).Append('\n');
        var trailObject = new GameObject("Trail");
        TrailRenderer trail = trailObject.AddComponent<TrailRenderer>();
        trail.time = 2.5f;
        trail.startWidth = 0.5f;
        trail.endWidth = 0.25f;
        trail.autodestruct = true;
        trail.Clear();
        sb.Append("trail ").Append(trail.time).Append(' ').Append(trail.startWidth).Append(' ').Append(trail.endWidth).Append(' ').Append(trail.autodestruct).Append('\n');
        MeshFilter filter = go.AddComponent<MeshFilter>();
        // A mesh with vertices is copied for the filter; an empty one would be adopted.
        Mesh mesh = Quad("Shared");
        filter.sharedMesh = mesh;
        Mesh own = filter.mesh;
        sb.Append("filter ").Append(filter.sharedMesh == own).Append(' ').Append(own != mesh).Append(' ').Append(filter.mesh == own).Append('\n');
        var sky = go.AddComponent<Skybox>();
        Material a = FindMaterial("BindingMaterialA");
        sky.material = a;
        sb.Append("skybox ").Append(sky.material == a).Append(' ').Append(new CombineInstance { mesh = mesh }.mesh == mesh).Append('\n');
        foreach (GameObject o in new[] { go, lineObject, trailObject })
            Object.DestroyImmediate(o);
        return sb.ToString();
    }

    // Property blocks: values in and out, defaults for missing names, refusals, and the handle's end.
    public static string PropertyBlocks()
    {
        var sb = new StringBuilder();
        var block = new MaterialPropertyBlock();
        sb.Append("new ").Append(block.isEmpty).Append(' ').Append(block.GetFloat(7)).Append(' ').Append(block.GetMatrix(7).m00).Append(block.GetMatrix(7).m11)
          .Append(block.GetMatrix(7).m01).Append(' ').Append(block.GetVector(7).w).Append(' ').Append(block.GetTexture(7) == null).Append('\n');
        block.SetFloat(7, 2.5f);
        Vector4 v;
        v.x = 1; v.y = 2; v.z = 3; v.w = 4;
        block.SetVector(8, v);
        var t = new Texture2D(2, 2);
        block.SetTexture(9, t);
        sb.Append("set ").Append(block.isEmpty).Append(' ').Append(block.GetFloat(7)).Append(' ').Append(block.GetVector(8).z).Append(' ')
          .Append(block.GetTexture(9) == t).Append(' ').Append(block.GetFloat(8)).Append('\n');
        sb.Append("refused ").Append(Outcome(() => block.SetTexture(9, null))).Append(" | ").Append(Outcome(() => block.SetFloatArray(10, null)).Split('\n')[0].StartsWith("ArgumentNullException"))
          .Append(" | ").Append(Outcome(() => block.SetVectorArray(10, new Vector4[0]))).Append('\n');
        block.SetFloatArray(11, new[] { 1f, 2f });
        var go = new GameObject("Blocks");
        MeshRenderer r = go.AddComponent<MeshRenderer>();
        var copy = new MaterialPropertyBlock();
        copy.SetFloat(3, 9f);
        r.GetPropertyBlock(copy);
        sb.Append("renderer without ").Append(copy.isEmpty).Append('\n');
        r.SetPropertyBlock(block);
        r.GetPropertyBlock(copy);
        sb.Append("renderer with ").Append(copy.GetFloat(7)).Append(' ').Append(copy.GetVector(8).x).Append(' ').Append(copy.GetTexture(9) == t).Append('\n');
        r.SetPropertyBlock(null);
        r.GetPropertyBlock(copy);
        sb.Append("cleared ").Append(copy.isEmpty).Append(' ').Append(Outcome(() => r.GetPropertyBlock(null))).Append('\n');
        block.Clear();
        sb.Append("clear ").Append(block.isEmpty).Append('\n');
        typeof(MaterialPropertyBlock).GetMethod("DestroyBlock", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(block, null);
        typeof(MaterialPropertyBlock).GetMethod("DestroyBlock", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(block, null);
        sb.Append("released ").Append(Outcome(() => block.SetFloat(1, 1f))).Append(" | ").Append(Outcome(() => { bool e = block.isEmpty; }))
          .Append(" | ").Append(Outcome(() => block.SetTexture(9, null))).Append(" | ").Append(Outcome(() => r.SetPropertyBlock(block))).Append('\n');
        Object.DestroyImmediate(go);
        return sb.ToString();
    }

    // The billboard asset made by the test: its values, and the meshes built from its square polygon.
    public static string BillboardAnswers()
    {
        var sb = new StringBuilder();
        BillboardAsset asset = null;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(BillboardAsset)))
            if (o.name == "BindingBillboard")
                asset = (BillboardAsset)o;
        sb.Append("asset ").Append(asset.width).Append(' ').Append(asset.height).Append(' ').Append(asset.bottom).Append(' ').Append(asset.imageCount)
          .Append(' ').Append(asset.vertexCount).Append(' ').Append(asset.indexCount).Append(' ').Append(asset.material == null).Append('\n');
        var preview = new Mesh();
        typeof(BillboardAsset).GetMethod("MakePreviewMesh", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(asset, new object[] { preview });
        int[] triangles = preview.triangles;
        var second = new List<string>();
        for (int i = 6; i < triangles.Length; ++i)
            second.Add(triangles[i].ToString());
        Vector3[] v = preview.vertices;
        sb.Append("preview ").Append(preview.vertexCount).Append(' ').Append(triangles.Length).Append(' ').Append(string.Join(",", second.ToArray()))
          .Append(' ').Append(v[2].x).Append(',').Append(v[2].y).Append(' ').Append(v[6].y).Append(' ').Append(preview.normals[5].z).Append('\n');
        var render = new Mesh();
        object made = typeof(BillboardAsset).GetMethod("MakeRenderMesh", BindingFlags.Instance | BindingFlags.NonPublic)
            .Invoke(asset, new object[] { render, 2f, 3f, 0.5f });
        var scales = new List<Vector4>();
        render.GetUVs(1, scales);
        sb.Append("render ").Append(made).Append(' ').Append(render.vertexCount).Append(' ').Append(render.uv[2].x).Append(' ')
          .Append(scales[3].y).Append(' ').Append(scales[3].z).Append(' ').Append(render.triangles.Length).Append('\n');
        var go = new GameObject("Billboard");
        BillboardRenderer r = go.AddComponent<BillboardRenderer>();
        r.billboard = asset;
        sb.Append("renderer ").Append(r.billboard == asset).Append('\n');
        Object.DestroyImmediate(go);
        return sb.ToString();
    }

    // An asset without probes, and the interpolated probe of a scene without probes.
    public static string LightProbeAnswers()
    {
        var sb = new StringBuilder();
        LightProbes probes = null;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(LightProbes)))
            if (o.name == "BindingProbes")
                probes = (LightProbes)o;
        sb.Append("asset ").Append(probes.count).Append(' ').Append(probes.cellCount).Append(' ').Append(probes.positions.Length).Append(' ')
          .Append(probes.bakedProbes.Length).Append(' ').Append(Outcome(() => probes.bakedProbes = new SphericalHarmonicsL2[1])).Append(' ')
          .Append(Outcome(() => probes.bakedProbes = new SphericalHarmonicsL2[0])).Append('\n');
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(new Vector3(1, 2, 3), null, out probe);
        sb.Append("interpolated");
        for (int k = 0; k < 27; ++k)
            sb.Append(' ').Append(BitConverter.ToInt32(BitConverter.GetBytes(probe[k / 9, k % 9]), 0).ToString("x8"));
        sb.Append('\n');
        return sb.ToString();
    }
}
