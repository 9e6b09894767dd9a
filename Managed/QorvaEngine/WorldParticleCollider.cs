namespace QorvaEngine
{
    // Bounces the particles of the legacy emitter beside it off the physics world's colliders.
    public sealed class WorldParticleCollider : Component
    {
    }
}
