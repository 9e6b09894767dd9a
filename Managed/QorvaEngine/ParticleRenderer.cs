namespace QorvaEngine
{
    // How the legacy particle renderer orients its quads.
    public enum ParticleRenderMode
    {
        Billboard = 0,
        Stretch = 3,
        SortedBillboard = 2,
        HorizontalBillboard = 4,
        VerticalBillboard = 5
    }

    // Draws the particles of the legacy emitter beside it.
    public sealed partial class ParticleRenderer : Renderer
    {
    }
}
