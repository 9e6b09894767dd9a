namespace QorvaEngine
{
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

    // The base of the audio components.
    public partial class AudioBehaviour : Behaviour
    {
    }

    // Sound data: a clip asset, or one made by a script.
    public sealed partial class AudioClip : Object
    {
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
