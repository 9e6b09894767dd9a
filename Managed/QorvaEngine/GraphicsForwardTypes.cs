namespace QorvaEngine
{
    // Engine classes the rendering bindings take or return; their own members are declared with
    // their bindings (partial declarations merge).
    public partial class RenderTexture : Texture
    {
    }
}
