using System;
using QorvaEngine;

// The audio rhythm game's script on the 2D source: the timing a rhythm game leans on, each row on two
// 2D sources of its own, one panned hard left and one hard right at volume 1, so that each channel
// of the WAV writer's output is one source's samples. The game's own sources are stopped first.
// Frame k of every clip made here is 4 (k + 1) / 32768, which the 16-bit writer holds exactly.
//   pause:   the listener pauses for four frames and resumes; AudioSettings.Reset restarts the sound
//            system; then a click plays on the left at once and a note is scheduled 0.2 s (rounded
//            up to a 1/64 s) ahead on the right. The DSP time is logged at every frame.
//   silent:  a clip with a reader, then one without and a stream without: the reader-less ones play
//            on the right beside the reader clip on the left.
//   reverse: the same clip at pitch 1 on the left and at pitch -1 on the right.
//   stream:  a 6,000-sample stream read by a script reader on the right, beside the click on the left;
//            the samples its reader was asked for are logged.
//   filter:  two sources made before the restart carry the halving script filter (DemoHalfVolume),
//            enabled on the left's and disabled on the right's; both play the click after it.
public class DemoAudioRhythm : MonoBehaviour
{
    const int kRate = 48000;
    int frame;
    AudioSource left, right, filteredLeft, filteredRight;
    AudioClip click;
    int notesRead;

    static float Step(int k) { return 4.0f * (k + 1) / 32768.0f; }

    static long Ticks(double time) { return (long)Math.Round(time * kRate); }

    void Log(string what) { Debug.Log("DemoAudioRhythm: " + what); }

    AudioSource MakeSource(string name, float pan)
    {
        var go = new GameObject(name);
        AudioSource source = go.AddComponent<AudioSource>();
        source.playOnAwake = false;
        source.spatialBlend = 0.0f;
        source.panStereo = pan;
        source.volume = 1.0f;
        return source;
    }

    AudioClip MakeSteps(string name, int samples, bool stream)
    {
        int written = 0;
        return AudioClip.Create(name, samples, 1, kRate, stream, data => {
            for (int i = 0; i < data.Length; ++i, ++written)
                data[i] = Step(written);
        });
    }

    static float Loudest(AudioClip clip)
    {
        var data = new float[clip.samples];
        clip.GetData(data, 0);
        float loudest = 0.0f;
        foreach (float v in data)
            loudest = Math.Max(loudest, Math.Abs(v));
        return loudest;
    }

    void Update()
    {
        ++frame;
        if (frame == 1)
        {
            foreach (AudioSource source in FindObjectsOfType<AudioSource>())
                source.Stop();
            left = MakeSource("RhythmLeft", -1.0f);
            right = MakeSource("RhythmRight", 1.0f);
            filteredLeft = MakeSource("FilteredLeft", -1.0f);
            filteredRight = MakeSource("FilteredRight", 1.0f);
            filteredLeft.gameObject.AddComponent<DemoHalfVolume>();
            filteredRight.gameObject.AddComponent<DemoHalfVolume>().enabled = false;
            Log("ready");
        }
        else if (frame == 2)
        {
            AudioListener.pause = true;
            Log("paused dsp " + Ticks(AudioSettings.dspTime));
        }
        else if (frame >= 3 && frame <= 5)
            Log("paused dsp " + Ticks(AudioSettings.dspTime));
        else if (frame == 6)
        {
            AudioListener.pause = false;
            Log("unpaused dsp " + Ticks(AudioSettings.dspTime));
        }
        else if (frame == 7)
        {
            long before = Ticks(AudioSettings.dspTime);
            bool restarted = AudioSettings.Reset(AudioSettings.GetConfiguration());
            Log("reset " + restarted + " dsp " + before + " then " + Ticks(AudioSettings.dspTime));
        }
        else if (frame == 8)
        {
            Log("running dsp " + Ticks(AudioSettings.dspTime));
            click = MakeSteps("Click", 480, false);
        }
        else if (frame == 9)
        {
            double now = AudioSettings.dspTime;
            double at = Math.Ceiling((now + 0.2) * 64.0) / 64.0;
            left.clip = click;
            left.Play();
            right.clip = MakeSteps("Note", 2048, false);
            right.PlayScheduled(at);
            Log("scheduled dsp " + Ticks(now) + " at " + Ticks(at));
        }
        else if (frame == 10 || frame == 11)
            Log("running dsp " + Ticks(AudioSettings.dspTime));
        else if (frame == 22)
        {
            AudioClip steps = MakeSteps("Steps", 2048, false);
            AudioClip plain = AudioClip.Create("Plain", 2048, 1, kRate, false);
            Log("plain data loudest " + Loudest(plain).ToString("F4"));
            left.clip = steps;
            left.Play();
            right.clip = plain;
            right.Play();
            Log("silent sample");
        }
        else if (frame == 26)
        {
            AudioClip steps = MakeSteps("StepsAgain", 2048, false);
            left.clip = steps;
            left.Play();
            right.clip = AudioClip.Create("PlainStream", 2048, 1, kRate, true);
            right.Play();
            Log("silent stream");
        }
        else if (frame == 30)
        {
            AudioClip ramp = MakeSteps("Ramp", 3000, false);
            left.clip = ramp;
            left.Play();
            right.clip = ramp;
            right.pitch = -1.0f;
            right.Play();
            Log("reverse pitch " + right.pitch.ToString("F1"));
        }
        else if (frame == 36)
        {
            right.Stop();
            right.pitch = 1.0f;
            right.clip = AudioClip.Create("Notes", 6000, 1, kRate, true, data => {
                for (int i = 0; i < data.Length; ++i, ++notesRead)
                    data[i] = Step(notesRead);
            });
            right.Play();
            left.clip = click;
            left.Play();
            Log("stream");
        }
        else if (frame == 45)
        {
            Log("stream read " + notesRead + " playing " + right.isPlaying);
            filteredLeft.clip = click;
            filteredRight.clip = click;
            filteredLeft.Play();
            filteredRight.Play();
            Log("filters");
        }
        else if (frame == 48)
        {
            Log("done");
            Application.Quit();
        }
    }
}
