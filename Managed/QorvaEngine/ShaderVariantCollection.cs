using System;

namespace QorvaEngine.Rendering
{
    // The light mode of a shader pass, as variant collections name passes.
    public enum PassType
    {
        Normal = 0, Vertex = 1, VertexLM = 2, VertexLMRGBM = 3, ForwardBase = 4, ForwardAdd = 5, LightPrePassBase = 6,
        LightPrePassFinal = 7, ShadowCaster = 8, Deferred = 10, Meta = 11, MotionVectors = 12
    }
}

namespace QorvaEngine
{
    // Shader variants a game prepares ahead of their first use.
    public sealed partial class ShaderVariantCollection : Object
    {
        // One variant: a shader, the pass type and the keywords it is compiled with.
        public partial struct ShaderVariant
        {
            public Shader shader;
            public Rendering.PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, Rendering.PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
                Internal_CheckVariant(shader, passType, keywords);
            }
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant) { return RemoveInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Contains(ShaderVariant variant) { return ContainsInternal(variant.shader, variant.passType, variant.keywords); }
    }
}
