using System;

namespace QorvaEngine
{
    // The kinds of audio data a clip made from a download can hold (the engine's own numbers; UNKNOWN
    // takes the kind from the URL's extension).
    public enum AudioType
    {
        UNKNOWN = 0,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OGGVORBIS = 14,
        S3M = 17,
        WAV = 20,
        XM = 21
    }

    // The windows of the spectrum queries.
    public enum FFTWindow
    {
        Rectangular = 0,
        Triangle = 1,
        Hamming = 2,
        Hanning = 3,
        Blackman = 4,
        BlackmanHarris = 5,
    }

    // The output's speaker layouts (the kit's numbering).
    public enum AudioSpeakerMode
    {
        Raw = 0,
        Mono = 1,
        Stereo = 2,
        Quad = 3,
        Surround = 4,
        Mode5point1 = 5,
        Mode7point1 = 6,
        Prologic = 7,
    }

    // How a clip's data is held once loaded.
    public enum AudioClipLoadType
    {
        DecompressOnLoad = 0,
        CompressedInMemory = 1,
        Streaming = 2,
    }

    public enum AudioDataLoadState
    {
        Unloaded = 0,
        Loading = 1,
        Loaded = 2,
        Failed = 3,
    }

    // When a source or listener works out its velocity: by the presence of a body, at fixed steps, or every frame.
    public enum AudioVelocityUpdateMode
    {
        Auto = 0,
        Fixed = 1,
        Dynamic = 2,
    }

    // The four distance curves of a source (their time axis runs over distance / maxDistance).
    public enum AudioSourceCurveType
    {
        CustomRolloff = 0,
        SpatialBlend = 1,
        ReverbZoneMix = 2,
        Spread = 3,
    }

    public enum AudioRolloffMode
    {
        Logarithmic = 0,
        Linear = 1,
        Custom = 2,
    }

    // The base of the audio components.
    public partial class AudioBehaviour : Behaviour
    {
    }

    // Sound data: a clip asset, or one made by a script (its samples set with SetData, or produced
    // on demand by a reader callback).
    public sealed partial class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        event PCMReaderCallback m_PCMReaderCallback;
        event PCMSetPositionCallback m_PCMSetPositionCallback;

        AudioClip() { }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream, PCMReaderCallback pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream, PCMReaderCallback pcmreadercallback,
                                       PCMSetPositionCallback pcmsetpositioncallback)
        {
            if (name == null)
                throw new NullReferenceException();
            if (lengthSamples <= 0)
                throw new ArgumentException("Length of created clip must be larger than 0");
            if (channels <= 0)
                throw new ArgumentException("Number of channels in created clip must be greater than 0");
            if (frequency <= 0)
                throw new ArgumentException("Frequency in created clip must be greater than 0");
            AudioClip clip = Construct_Internal();
            if (pcmreadercallback != null)
                clip.m_PCMReaderCallback += pcmreadercallback;
            if (pcmsetpositioncallback != null)
                clip.m_PCMSetPositionCallback += pcmsetpositioncallback;
            clip.Init_Internal(name, lengthSamples, channels, frequency, stream);
            return clip;
        }

        // Called by the engine when the sound needs more samples (data.Length of them, channels interleaved).
        void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        // Called by the engine when playback moves to a new sample frame.
        void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }

    // The ears of the scene: everything heard mixes here.
    public sealed partial class AudioListener : AudioBehaviour
    {
        // The latest samples of one output channel of everything heard, the oldest first.
        public static void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }
        // Their magnitude spectrum through a window (samples.Length a power of two, 64 to 8192).
        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, (int)window); }
    }

    // A sound played in the scene.
    public sealed partial class AudioSource : AudioBehaviour
    {
        public void Play() { Play(0); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void UnPause() { INTERNAL_CALL_UnPause(this); }
        public void PlayOneShot(AudioClip clip) { PlayOneShot(clip, 1.0f); }

        public void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }
        public void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, (int)window); }
    }
}

namespace QorvaEngine
{
    // The reverb presets of zones and reverb filters (User: the component's own values).
    public enum AudioReverbPreset
    {
        Off = 0,
        Generic = 1,
        PaddedCell = 2,
        Room = 3,
        Bathroom = 4,
        Livingroom = 5,
        Stoneroom = 6,
        Auditorium = 7,
        Concerthall = 8,
        Cave = 9,
        Arena = 10,
        Hangar = 11,
        CarpetedHallway = 12,
        Hallway = 13,
        StoneCorridor = 14,
        Alley = 15,
        Forest = 16,
        City = 17,
        Mountains = 18,
        Quarry = 19,
        Plain = 20,
        ParkingLot = 21,
        SewerPipe = 22,
        Underwater = 23,
        Drugged = 24,
        Dizzy = 25,
        Psychotic = 26,
        User = 27,
    }

    // A spherical region of the world whose sound is reverberated.
    public sealed partial class AudioReverbZone : Behaviour
    {
    }

    // The built-in filters of a source's or the listener's game object.
    public sealed partial class AudioLowPassFilter : Behaviour
    {
    }

    public sealed partial class AudioHighPassFilter : Behaviour
    {
    }

    public sealed partial class AudioDistortionFilter : Behaviour
    {
    }

    public sealed partial class AudioEchoFilter : Behaviour
    {
    }

    public sealed partial class AudioChorusFilter : Behaviour
    {
    }

    public sealed partial class AudioReverbFilter : Behaviour
    {
    }
}
