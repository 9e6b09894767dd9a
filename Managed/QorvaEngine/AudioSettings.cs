namespace QorvaEngine
{
    // The audio system's configuration as scripts see it, and the notification that it changed
    // (an output device came or went, or a script restarted the audio system).
    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        // Called by the engine after every configuration change.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }
    }
}
