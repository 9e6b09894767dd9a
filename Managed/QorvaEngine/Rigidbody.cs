namespace QorvaEngine
{
    // A body the physics simulation moves; its members come from the physics module's table.
    public sealed partial class Rigidbody : Component
    {
    }
}
