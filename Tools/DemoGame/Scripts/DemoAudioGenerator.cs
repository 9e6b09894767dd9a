using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QorvaEngine;

// The audio generator game's script on the 2D source: two rows on 2D sources of its own at volume 1,
// one after the other, each panned to one side so that each channel of the WAV writer's output is
// one source's samples. The game's own sources are stopped first.
//   generator: a source without a clip, not playing on awake, panned hard left, is given the
//              sawtooth generator (DemoSawGenerator); five frames later it is scheduled to start
//              0.5 s ahead (rounded up to a 1/64 s) and to end 19/64 s after that.
//   loop:      a looping 2,000-sample stream whose reader keeps its own position, panned hard
//              right, scheduled for 12/64 s (4.5 loops); the positions its set-position callback
//              was given, and on which thread, are logged once it ended: the system's thread id,
//              as a thread the audio kit calls from gets a new managed thread object at each call.
//              Once 4,096 of its frames have played the halving script filter (DemoHalfVolume) is
//              added to its game object, and joins its route at once.
// Times are logged in whole ticks of the 48 kHz output.
public class DemoAudioGenerator : MonoBehaviour
{
    const int kRate = 48000;
    const int kLoopLength = 2000;
    int frame;
    AudioSource generator, looper;
    int readerPosition, framesRead, readerThread = -1;
    readonly object guard = new object();
    readonly List<string> seeks = new List<string>();

    [DllImport("libc")]
    static extern int gettid();

    static long Ticks(double time) { return (long)Math.Round(time * kRate); }

    void Log(string what) { Debug.Log("DemoAudioGenerator: " + what); }

    // Made as scripts make them: the source plays on awake as it is added (with nothing to play),
    // and is then told not to.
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

    // Frame k of the stream is 4 (k + 1) / 32768: the reader writes it from its own position.
    void Read(float[] data)
    {
        lock (guard)
        {
            readerThread = gettid();
            for (int i = 0; i < data.Length; ++i, ++readerPosition)
                data[i] = 4.0f * (readerPosition + 1) / 32768.0f;
            framesRead += data.Length;
        }
    }

    void SetPosition(int position)
    {
        lock (guard)
        {
            int thread = gettid();
            seeks.Add(position + (readerThread < 0 ? " first" : thread == readerThread ? " reader" : " other"));
            readerPosition = position;
        }
    }

    static double Ahead(double seconds) { return Math.Ceiling((AudioSettings.dspTime + seconds) * 64.0) / 64.0; }

    // Each row waits for the DSP clock to pass its end by two blocks, so that the rows follow each
    // other on any output (the WAV writer mixes one block a frame, a device in its own time).
    int row;
    double rowStart, rowEnd;
    long halvedAt = -1;
    int doneFrame;

    void Update()
    {
        ++frame;
        if (frame == 1)
        {
            foreach (AudioSource source in FindObjectsOfType<AudioSource>())
                source.Stop();
            generator = MakeSource("Generator", -1.0f);
            generator.gameObject.AddComponent<DemoSawGenerator>();
            looper = MakeSource("Looper", 1.0f);
            Log("ready playing " + generator.isPlaying);
        }
        else if (frame == 6)
        {
            double now = AudioSettings.dspTime;
            double at = Ahead(0.5), end = at + 19.0 / 64.0;
            generator.PlayScheduled(at);
            generator.SetScheduledEndTime(end);
            Log("generator dsp " + Ticks(now) + " at " + Ticks(at) + " end " + Ticks(end) + " playing " + generator.isPlaying);
            row = 1;
            rowEnd = end;
        }
        else if (row == 1 && AudioSettings.dspTime > rowEnd + 2048.0 / kRate)
        {
            Log("generator after its end playing " + generator.isPlaying);
            generator.Stop();
            looper.clip = AudioClip.Create("Loop", kLoopLength, 1, kRate, true, Read, SetPosition);
            looper.loop = true;
            double at = Ahead(0.1), end = at + 12.0 / 64.0;
            looper.PlayScheduled(at);
            looper.SetScheduledEndTime(end);
            Log("loop at " + Ticks(at) + " end " + Ticks(end));
            row = 2;
            rowStart = at;
            rowEnd = end;
        }
        else if (row == 2 && halvedAt < 0 && AudioSettings.dspTime > rowStart + 4096.0 / kRate)
        {
            halvedAt = Ticks(AudioSettings.dspTime);
            looper.gameObject.AddComponent<DemoHalfVolume>();
            Log("halved from dsp " + halvedAt);
        }
        else if (row == 2 && AudioSettings.dspTime > rowEnd + 2048.0 / kRate)
        {
            lock (guard)
                Log("loop playing " + looper.isPlaying + " read " + framesRead + " seeks " + string.Join(", ", seeks.ToArray()));
            looper.Stop();
            row = 3;
            doneFrame = frame + 2;
        }
        else if (row == 3 && frame == doneFrame)
        {
            Log("done");
            Application.Quit();
        }
    }
}
