namespace QorvaEngine
{
    // How a wind zone blows: along its forward axis everywhere, or outward from its position
    // within its radius.
    public enum WindZoneMode
    {
        Directional = 0,
        Spherical = 1
    }

    // A source of wind for trees, grass and particles: its mode, radius, main strength, turbulence
    // and the magnitude and frequency of its pulses.
    public sealed partial class WindZone : Behaviour
    {
    }
}
