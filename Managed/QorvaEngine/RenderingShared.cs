namespace QorvaEngine
{
    // A material: a shader with its property values. Its members are declared with the shader and
    // material bindings; the render settings hand one out as the skybox.
    public partial class Material : Object
    {
    }
}
