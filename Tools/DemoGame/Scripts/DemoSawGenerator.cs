using QorvaEngine;

// A script generator of the audio generator game: on a source without a clip it makes a sawtooth,
// 4 ((k mod 4096) + 1) / 32768 at its frame k on every side (values the 16-bit WAV writer keeps
// exactly), from the first block it is asked for.
public class DemoSawGenerator : MonoBehaviour
{
    int made;

    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i + channels <= data.Length; i += channels, ++made)
        {
            float v = 4.0f * ((made % 4096) + 1) / 32768.0f;
            for (int c = 0; c < channels; ++c)
                data[i + c] = v;
        }
    }
}
