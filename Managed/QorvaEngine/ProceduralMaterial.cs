namespace QorvaEngine
{
    // The kinds of procedural inputs scripts see.
    public enum ProceduralPropertyType
    {
        Boolean = 0,
        Float = 1,
        Vector2 = 2,
        Vector3 = 3,
        Vector4 = 4,
        Color3 = 5,
        Color4 = 6,
        Enum = 7,
        Texture = 8
    }

    // How much memory the kit may keep for a material's graph between generations.
    public enum ProceduralCacheSize
    {
        Tiny = 0,
        Medium = 1,
        Heavy = 2,
        NoLimit = 3,
        None = 4
    }

    // How many processors the procedural kit may use.
    public enum ProceduralProcessorUsage
    {
        Unsupported = 0,
        One = 1,
        Half = 2,
        All = 3
    }

    // When a procedural material's textures are generated.
    public enum ProceduralLoadingBehavior
    {
        DoNothing = 0,
        Generate = 1,
        BakeAndKeep = 2,
        BakeAndDiscard = 3,
        Cache = 4,
        DoNothingAndCache = 5
    }

    // What a generated texture holds.
    public enum ProceduralOutputType
    {
        Unknown = 0,
        Diffuse = 1,
        Normal = 2,
        Height = 3,
        Emissive = 4,
        Specular = 5,
        Opacity = 6,
        Smoothness = 7,
        AmbientOcclusion = 8,
        DetailMask = 9,
        Metallic = 10,
        Roughness = 11
    }

    // One input of a procedural material as scripts see it.
    [System.Runtime.InteropServices.StructLayout(System.Runtime.InteropServices.LayoutKind.Sequential)]
    public sealed class ProceduralPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public ProceduralPropertyType type;
        public bool hasRange;
        public float minimum;
        public float maximum;
        public float step;
        public string[] enumOptions;
        public string[] componentLabels;
    }

    // A material whose textures the procedural texture kit generates from a packed graph and the
    // values of its inputs.
    public sealed partial class ProceduralMaterial : Material
    {
        internal ProceduralMaterial() : base((Material)null) { }

        public Vector4 GetProceduralVector(string inputName)
        {
            Vector4 value;
            INTERNAL_CALL_GetProceduralVector(inputName, out value);
            return value;
        }

        public void SetProceduralVector(string inputName, Vector4 inputVector)
        {
            INTERNAL_CALL_SetProceduralVector(inputName, ref inputVector);
        }

        public Color GetProceduralColor(string inputName)
        {
            Color value;
            INTERNAL_CALL_GetProceduralColor(inputName, out value);
            return value;
        }

        public void SetProceduralColor(string inputName, Color inputColor)
        {
            INTERNAL_CALL_SetProceduralColor(inputName, ref inputColor);
        }
    }

    // One generated output of a procedural material.
    public sealed partial class ProceduralTexture : Texture
    {
        private ProceduralTexture() { }
    }

    // The asset that holds the packed graphs of procedural materials.
    public sealed class SubstanceArchive : Object
    {
        private SubstanceArchive() { }
    }
}
