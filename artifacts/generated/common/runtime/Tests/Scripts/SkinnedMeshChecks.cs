using System.Globalization;
using System.Text;
using QorvaEngine;
using Object = QorvaEngine.Object;

// Checks of the skinned mesh renderer bindings; one answer a line.
public static partial class BindingChecks
{
    static string SkinNum(float value) { return value.ToString("R", CultureInfo.InvariantCulture); }

    // Defaults, the bone list (a null element kept as null), the root bone, the settings, the local
    // bounds, a mesh without blend shapes, and the refusals in their order.
    public static string SkinnedMeshAnswers()
    {
        var sb = new StringBuilder();
        var go = new GameObject("SkinnedBindings");
        SkinnedMeshRenderer skin = go.AddComponent<SkinnedMeshRenderer>();
        sb.Append("defaults ").Append((int)skin.quality).Append(' ').Append(skin.updateWhenOffscreen).Append(' ')
          .Append(skin.skinnedMotionVectors).Append(' ').Append(skin.bones.Length).Append(' ').Append(skin.rootBone == null).Append(' ')
          .Append(skin.sharedMesh == null).Append('\n');
        var a = new GameObject("BoneA").transform;
        var b = new GameObject("BoneB").transform;
        skin.bones = new Transform[] { a, null, b };
        Transform[] bones = skin.bones;
        sb.Append("bones ").Append(bones.Length).Append(' ').Append(bones[0].name).Append(' ').Append(bones[1] == null).Append(' ')
          .Append(bones[2].name).Append('\n');
        skin.bones = null;
        sb.Append("cleared ").Append(skin.bones.Length).Append('\n');
        skin.rootBone = b;
        skin.quality = SkinQuality.Bone2;
        skin.updateWhenOffscreen = true;
        skin.skinnedMotionVectors = false;
        skin.updateWhenOffscreen = false;
        skin.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 8f));
        Bounds bounds = skin.localBounds;
        sb.Append("set ").Append(skin.rootBone.name).Append(' ').Append(skin.quality).Append(' ').Append(skin.updateWhenOffscreen).Append(' ')
          .Append(skin.skinnedMotionVectors).Append(" | ").Append(SkinNum(bounds.center.x)).Append(' ').Append(SkinNum(bounds.center.y))
          .Append(' ').Append(SkinNum(bounds.center.z)).Append(' ').Append(SkinNum(bounds.extents.x)).Append(' ')
          .Append(SkinNum(bounds.extents.y)).Append(' ').Append(SkinNum(bounds.extents.z)).Append('\n');
        var mesh = new Mesh();
        mesh.name = "SkinMesh";
        skin.sharedMesh = mesh;
        skin.SetBlendShapeWeight(0, 1f);
        sb.Append("mesh ").Append(skin.sharedMesh.name).Append(' ').Append(SkinNum(skin.GetBlendShapeWeight(0))).Append(' ')
          .Append(SkinNum(skin.GetBlendShapeWeight(-3))).Append('\n');
        var gone = new GameObject("SkinnedGone").AddComponent<SkinnedMeshRenderer>();
        Object.DestroyImmediate(gone.gameObject);
        sb.Append("refusals ").Append(Outcome(() => skin.BakeMesh(null))).Append(" | ").Append(Outcome(() => gone.BakeMesh(null)))
          .Append(" | ").Append(Outcome(() => gone.BakeMesh(mesh)).Split(':')[0]).Append(" | ")
          .Append(Outcome(() => { var q = gone.quality; }).Split(':')[0]).Append('\n');
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(a.gameObject);
        Object.DestroyImmediate(b.gameObject);
        Object.DestroyImmediate(mesh);
        return sb.ToString();
    }
}
