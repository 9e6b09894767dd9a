using System;
using QorvaEngine;

// The audio script game's script on the 2D source: it stops the source at its first frame, starts
// it again at the second, logs isPlaying and the time as the sound plays, pauses and resumes it,
// and stops it at the fifth frame. Then it plays a clip it makes itself: a 1 kHz sine at half
// scale that the clip's reader writes, one sample after the other. Meanwhile it records from the
// first microphone (the kit's fake one in headless runs, which hears a 440 Hz sine).
// With "-audio-restart" it restarts the sound system (AudioSettings.Reset) between making its clip
// and playing it. With "-microphone-edges loop" (or "once") it instead starts the first microphone with every edge
// length and frequency, logs what each start gave, and quits two frames later with the last
// recording running.
public class DemoAudioScript : MonoBehaviour
{
    // Length in seconds and frequency of each start; the last one keeps recording until the quit.
    static readonly int[,] kMicrophoneEdges = {
        {0, 44100}, {-1, 44100}, {int.MaxValue, 44100}, {int.MinValue, 44100},
        {1, 0}, {1, -1}, {1, int.MaxValue}, {1, int.MinValue},
        {1, 44100}, {2, 100000}, {1, 7}, {1, 1},
    };
    string microphoneEdges;
    bool restartAudio;

    int frame;
    double dspAtThree;
    int written;
    AudioClip made;
    AudioClip recording;
    string microphone;

    void Log(AudioSource source, string what)
    {
        Debug.Log("DemoAudioScript: frame " + frame + " " + what + " playing " + source.isPlaying + " time " + source.time.ToString("F3") +
                  " samples " + source.timeSamples);
    }

    void WriteSine(float[] data)
    {
        for (int i = 0; i < data.Length; ++i, ++written)
            data[i] = 0.5f * (float)Math.Sin(2.0 * Math.PI * 1000.0 * written / 48000.0);
    }

    void Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        for (int i = 0; i + 1 < args.Length; ++i)
            if (args[i] == "-microphone-edges")
                microphoneEdges = args[i + 1];
        restartAudio = Array.IndexOf(args, "-audio-restart") >= 0;
    }

    void WalkMicrophoneEdges()
    {
        string[] devices = Microphone.devices;
        microphone = devices.Length > 0 ? devices[0] : "";
        bool loop = microphoneEdges == "loop";
        for (int i = 0; i < kMicrophoneEdges.GetLength(0); ++i)
        {
            int length = kMicrophoneEdges[i, 0], frequency = kMicrophoneEdges[i, 1];
            AudioClip clip = Microphone.Start(microphone, loop, length, frequency);
            Debug.Log("DemoAudioScript: microphone " + length + " s at " + frequency + " Hz loop " + loop + ": " +
                      (clip != null ? "clip " + clip.name + " " + clip.frequency + " " + clip.samples : "none"));
        }
    }

    void Update()
    {
        ++frame;
        if (microphoneEdges != null)
        {
            if (frame == 1)
                WalkMicrophoneEdges();
            else if (frame == 3)
            {
                Debug.Log("DemoAudioScript: quitting");
                Application.Quit();
            }
            return;
        }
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
            string[] devices = Microphone.devices;
            microphone = devices.Length > 0 ? devices[0] : "";
            recording = Microphone.Start(microphone, true, 1, 16000);
            Debug.Log("DemoAudioScript: microphones [" + string.Join("|", devices) + "] recording " + Microphone.IsRecording(microphone) + " clip " +
                      (recording != null ? recording.name + " " + recording.frequency + " " + recording.samples : "none"));
        }
        else if (frame == 3)
        {
            dspAtThree = AudioSettings.dspTime;
            Log(source, "playing");
        }
        else if (frame == 4)
        {
            Log(source, "playing");
            source.Pause();
            Log(source, "paused");
            source.UnPause();
            Debug.Log("DemoAudioScript: settings dsp time rising " + (AudioSettings.dspTime > dspAtThree) + " rate " + AudioSettings.outputSampleRate +
                      " configured " + AudioSettings.GetConfiguration().sampleRate + " " + AudioSettings.speakerMode);
        }
        else if (frame == 5)
        {
            Log(source, "playing");
            source.Stop();
            Log(source, "stopped");
            made = AudioClip.Create("ScriptSine", 4800, 1, 48000, false, WriteSine);
            var first = new float[3];
            made.GetData(first, 1);
            Debug.Log("DemoAudioScript: made " + made.name + " " + made.samples + " " + made.channels + " " + made.frequency + " " + made.loadState +
                      " written " + written + " data " + first[0].ToString("F4") + " " + first[1].ToString("F4") + " " + first[2].ToString("F4"));
            // With "-audio-restart" the sound system restarts between making the clip and playing it.
            if (restartAudio)
                Debug.Log("DemoAudioScript: restarted " + AudioSettings.Reset(AudioSettings.GetConfiguration()) + " written " + written);
            source.clip = made;
            source.Play();
        }
        else if (frame == 7)
        {
            Log(source, "made clip");
            var heard = new float[4];
            recording.GetData(heard, 0);
            Debug.Log("DemoAudioScript: microphone position " + Microphone.GetPosition(microphone) + " recording " + Microphone.IsRecording(microphone) +
                      " heard " + heard[1].ToString("F3") + " " + heard[2].ToString("F3") + " " + heard[3].ToString("F3"));
            Microphone.End(microphone);
        }
    }
}
