using QorvaEngine;

// A script filter of the audio filter game: every sample that passes through it is halved.
public class DemoHalfVolume : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        for (int i = 0; i < data.Length; ++i)
            data[i] *= 0.5f;
    }
}
