namespace QorvaEngine.Audio
{
    // When a mixer's snapshot transitions advance: with the scaled game time or the real time.
    public enum AudioMixerUpdateMode
    {
        Normal = 0,
        UnscaledTime = 1,
    }

    // A mixing console asset: a tree of groups and a set of snapshots.
    public partial class AudioMixer : Object
    {
        internal AudioMixer() { }
    }

    // A complete set of a mixer's parameter values.
    public partial class AudioMixerSnapshot : Object
    {
        internal AudioMixerSnapshot() { }
    }

    // One bus of a mixer.
    public partial class AudioMixerGroup : Object
    {
        internal AudioMixerGroup() { }
    }
}
