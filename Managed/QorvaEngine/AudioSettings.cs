namespace QorvaEngine
{
    // The audio system's configuration (the five values the engine passes in this order).
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    // The audio system's configuration as scripts see it, and the notification that it changed
    // (an output device came or went, or a script restarted the audio system).
    public sealed partial class AudioSettings
    {
        public delegate void AudioConfigurationChangeHandler(bool deviceWasChanged);

        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged;

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration value;
            INTERNAL_CALL_GetConfiguration(out value);
            return value;
        }

        // Restarts the audio system with the configuration; false when it could not.
        public static bool Reset(AudioConfiguration config) { return INTERNAL_CALL_Reset(ref config); }

        // Called by the engine after every configuration change.
        internal static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
        {
            if (OnAudioConfigurationChanged != null)
                OnAudioConfigurationChanged(deviceWasChanged);
        }
    }
}
