using System;
using System.Text;
using QorvaEngine;

// An audio source and the listener driven from a script: the source in the scene plays the test's
// clip; the host runs the mix between the checks.
public static partial class BindingChecks
{
    static AudioSource TheSource() { return QorvaEngine.Object.FindObjectOfType<AudioSource>(); }

    static string Playing(AudioSource s) { return s.isPlaying ? "playing" : "quiet"; }

    public static string AudioSourceSettings()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        AudioClip clip = s.clip;
        sb.Append("clip ").Append(clip.name).Append(' ').Append(clip.samples).Append(' ').Append(clip.channels).Append(' ')
          .Append(clip.frequency).Append(' ').Append(clip.length).Append('\n');
        sb.Append("defaults ").Append(s.volume).Append(' ').Append(s.pitch).Append(' ').Append(s.loop).Append(' ')
          .Append(s.mute).Append(' ').Append(s.playOnAwake).Append('\n');
        s.volume = 0.25f;
        s.pitch = 0.5f;
        s.loop = true;
        s.mute = true;
        s.playOnAwake = false;
        sb.Append("set ").Append(s.volume).Append(' ').Append(s.pitch).Append(' ').Append(s.loop).Append(' ')
          .Append(s.mute).Append(' ').Append(s.playOnAwake).Append('\n');
        // Bad pitches are dropped (after a warning), also on a destroyed source.
        s.pitch = float.NaN;
        s.pitch = float.PositiveInfinity;
        GameObject other = new GameObject("Gone");
        AudioSource gone = other.AddComponent<AudioSource>();
        QorvaEngine.Object.DestroyImmediate(other);
        sb.Append("bad pitch ").Append(s.pitch).Append(' ').Append(Raised(() => gone.pitch = float.NaN)).Append(' ')
          .Append(Raised(() => gone.pitch = 1.0f).Split(':')[0]).Append('\n');
        s.volume = 3.0f;  // clamped to 0..1
        sb.Append("volume ").Append(s.volume).Append('\n');
        s.pitch = 1.0f;
        s.loop = false;
        s.mute = false;
        s.clip = null;
        sb.Append("no clip ").Append(s.clip == null).Append('\n');
        s.clip = clip;
        sb.Append("clip again ").Append(s.clip == clip).Append('\n');
        // Volume limits and the rolloff factor are gone: they log and read 0.
        s.minVolume = 0.5f;
        sb.Append("removed ").Append(s.minVolume).Append(' ').Append(s.maxVolume).Append(' ').Append(s.rolloffFactor).Append('\n');
        AudioListener.volume = 0.5f;
        sb.Append("listener ").Append(AudioListener.volume).Append(' ').Append(AudioListener.pause).Append('\n');
        AudioListener.pause = true;
        sb.Append("listener paused ").Append(AudioListener.pause).Append('\n');
        AudioListener.pause = false;
        AudioListener.volume = 1.0f;
        return sb.ToString();
    }

    public static string AudioSourceStart()
    {
        AudioSource s = TheSource();
        string before = Playing(s);
        s.Play();
        return before + " " + Playing(s) + " " + s.time + " " + s.timeSamples;
    }

    // After some mixing: the time moves, Pause and UnPause hold and free it, Stop ends it.
    public static string AudioSourceAfterMixing()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        sb.Append(Playing(s)).Append(' ').Append(s.timeSamples).Append(' ').Append(s.time).Append('\n');
        s.Pause();
        sb.Append("paused ").Append(Playing(s)).Append('\n');
        s.UnPause();
        sb.Append("unpaused ").Append(Playing(s)).Append('\n');
        s.Stop();
        sb.Append("stopped ").Append(Playing(s)).Append('\n');
        s.timeSamples = 22050;
        sb.Append("seek ").Append(s.timeSamples).Append(' ').Append(s.time).Append('\n');
        s.time = 0.0f;
        sb.Append("rewound ").Append(s.timeSamples).Append('\n');
        return sb.ToString();
    }

    // The ways to start late: Play's deprecated sample delay (one second of 44.1 kHz), PlayDelayed
    // and PlayScheduled with -1 (both at once).
    public static string AudioSourceDelayedStart(int how)
    {
        AudioSource s = TheSource();
        s.Stop();
        s.time = 0.0f;
        if (how == 0)
            s.Play(44100);
        else if (how == 1)
            s.PlayDelayed(-1.0f);
        else if (how == 2)
            s.PlayScheduled(-1.0);
        else
            s.Play();
        return Playing(s);
    }

    public static string AudioSourceTimeSamples() { return TheSource().timeSamples.ToString(); }

    public static string AudioOneShots()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        s.Stop();
        AudioClip clip = s.clip;
        s.PlayOneShot(clip, 0.5f);
        sb.Append("one shot ").Append(Playing(s)).Append('\n');
        s.Stop();
        sb.Append("stopped ").Append(Playing(s)).Append('\n');
        // A null clip plays nothing and raises nothing, also on a destroyed source.
        GameObject other = new GameObject("Gone");
        AudioSource gone = other.AddComponent<AudioSource>();
        QorvaEngine.Object.DestroyImmediate(other);
        sb.Append("null clip ").Append(Raised(() => gone.PlayOneShot(null))).Append(' ').Append(Raised(() => s.PlayOneShot(null))).Append('\n');
        sb.Append("destroyed ").Append(Raised(() => gone.Play()).Split(':')[0]).Append('\n');
        return sb.ToString();
    }
}
