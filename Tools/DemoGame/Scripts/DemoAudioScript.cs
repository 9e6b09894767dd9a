using QorvaEngine;

// The audio script game's script on the 2D source: it stops the source at its first frame, starts
// it again at the second, logs isPlaying and the time as the sound plays, pauses and resumes it,
// and stops it for good at the fifth frame.
public class DemoAudioScript : MonoBehaviour
{
    int frame;

    void Log(AudioSource source, string what)
    {
        Debug.Log("DemoAudioScript: frame " + frame + " " + what + " playing " + source.isPlaying + " time " + source.time.ToString("F3") +
                  " samples " + source.timeSamples);
    }

    void Update()
    {
        ++frame;
        AudioSource source = GetComponent<AudioSource>();
        if (frame == 1)
        {
            source.Stop();
            source.time = 0.0f;
            Log(source, "stopped");
        }
        else if (frame == 2)
        {
            source.volume = 0.5f;
            source.Play();
            Log(source, "started");
        }
        else if (frame == 3)
            Log(source, "playing");
        else if (frame == 4)
        {
            Log(source, "playing");
            source.Pause();
            Log(source, "paused");
            source.UnPause();
        }
        else if (frame == 5)
        {
            Log(source, "playing");
            source.Stop();
            Log(source, "stopped");
        }
    }
}
