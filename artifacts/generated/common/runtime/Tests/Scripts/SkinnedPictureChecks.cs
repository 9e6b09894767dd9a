using QorvaEngine;

// A bent two-bone strip drawn by a skinned mesh renderer, seen by an orthographic camera (half
// height 1.5, at z -5) in a 64 x 64 render texture; the pixels come back as in DrawPicture.
// The strip runs along x from 0 to 2 (y -0.2 .. 0.2) in nine columns; the second bone's weight
// rises from 0 at x 0.5 to 1 at x 1.5. Bone 0 (the root) stands at (-1.2, -0.6) turned 20 degrees
// about z, bone 1 one unit along it turned a further 70 degrees; both bind at rest along x. Two
// bones a vertex.
// SetUpSkinnedStrip, BendSkinnedStrip and RenderSkinnedStrip take the same steps apart, so that the
// frame's skinning pass can run between a first render and a second one.
public static partial class BindingChecks
{
    static RenderTexture s_SkinTarget;
    static Camera s_SkinCamera;
    static Transform s_SkinRoot, s_SkinTip;
    static GameObject s_SkinObject;
    static Mesh s_SkinMesh;
    static Material s_SkinMaterial;

    public static string DrawSkinnedPicture(string colourShader)
    {
        SetUpSkinnedStrip(colourShader);
        return RenderSkinnedStrip("");
    }

    // The camera, the strip's mesh, bones and renderer; answers the renderer's instance id.
    public static string SetUpSkinnedStrip(string colourShader)
    {
        const int size = 64;
        var target = new RenderTexture(size, size, 24);
        Camera camera = MakePictureCamera("SkinCamera", 1.5f, target);

        const int columns = 9;
        var vertices = new Vector3[columns * 2];
        var weights = new BoneWeight[columns * 2];
        for (int i = 0; i < columns; ++i)
        {
            float x = 0.25f * i;
            float w = Mathf.Clamp01(x - 0.5f);
            for (int row = 0; row < 2; ++row)
            {
                vertices[i * 2 + row] = new Vector3(x, row == 0 ? -0.2f : 0.2f, 0f);
                // The heavier bone first, as meshes keep their influences.
                var weight = new BoneWeight();
                weight.boneIndex0 = w > 0.5f ? 1 : 0;
                weight.weight0 = w > 0.5f ? w : 1f - w;
                weight.boneIndex1 = w > 0.5f ? 0 : 1;
                weight.weight1 = w > 0.5f ? 1f - w : w;
                weights[i * 2 + row] = weight;
            }
        }
        var triangles = new int[(columns - 1) * 6];
        for (int i = 0; i + 1 < columns; ++i)
        {
            int b0 = i * 2, t0 = i * 2 + 1, b1 = i * 2 + 2, t1 = i * 2 + 3;
            int[] cell = { b0, b1, t1, b0, t1, t0 };
            System.Array.Copy(cell, 0, triangles, i * 6, 6);
        }
        var mesh = new Mesh();
        mesh.vertices = vertices;
        mesh.triangles = triangles;
        mesh.boneWeights = weights;
        mesh.bindposes = new[] { Translation(0f, 0f, 0f), Translation(-1f, 0f, 0f) };

        var root = new GameObject("SkinBone0").transform;
        root.position = new Vector3(-1.2f, -0.6f, 0f);
        root.rotation = Quaternion.Euler(0f, 0f, 20f);
        var tip = new GameObject("SkinBone1").transform;
        tip.parent = root;
        tip.localPosition = new Vector3(1f, 0f, 0f);
        tip.localRotation = Quaternion.Euler(0f, 0f, 70f);

        var material = new Material(Shader.Find(colourShader));
        material.color = new Color(0.9f, 0.6f, 0.2f, 1f);
        var skinObject = new GameObject("SkinStrip");
        SkinnedMeshRenderer skin = skinObject.AddComponent<SkinnedMeshRenderer>();
        skin.sharedMesh = mesh;
        skin.bones = new[] { root, tip };
        skin.rootBone = root;
        skin.sharedMaterial = material;
        skin.quality = SkinQuality.Bone2;
        s_SkinTarget = target;
        s_SkinCamera = camera;
        s_SkinRoot = root;
        s_SkinTip = tip;
        s_SkinObject = skinObject;
        s_SkinMesh = mesh;
        s_SkinMaterial = material;
        return skin.GetInstanceID().ToString();
    }

    // Bone 1 turned the given degrees about z from bone 0.
    public static string BendSkinnedStrip(string degrees)
    {
        s_SkinTip.localRotation = Quaternion.Euler(0f, 0f, float.Parse(degrees, System.Globalization.CultureInfo.InvariantCulture));
        return "";
    }

    // The camera's render of the strip read back as in DrawPicture; everything is destroyed
    // afterwards unless asked to keep it ("keep").
    public static string RenderSkinnedStrip(string keep)
    {
        const int size = 64;
        RenderTexture target = s_SkinTarget;
        s_SkinCamera.Render();

        string hex = ReadPixelsHex(target, size);
        if (keep == "keep")
            return hex;
        QorvaEngine.Object.DestroyImmediate(s_SkinObject);
        QorvaEngine.Object.DestroyImmediate(s_SkinRoot.gameObject);
        QorvaEngine.Object.DestroyImmediate(s_SkinCamera.gameObject);
        QorvaEngine.Object.DestroyImmediate(s_SkinMesh);
        QorvaEngine.Object.DestroyImmediate(s_SkinMaterial);
        QorvaEngine.Object.DestroyImmediate(target);
        return hex;
    }
}
