using System;
using System.Text;
using QorvaEngine;
using QorvaEngine.Windows.Speech;

// Speech on a machine without speech recognition, and a webcam texture over the test's cameras.
public static partial class BindingChecks
{
    static string Raised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    public static string SpeechAnswers()
    {
        var sb = new StringBuilder();
        sb.Append("supported ").Append(PhraseRecognitionSystem.isSupported).Append(' ').Append(PhraseRecognitionSystem.isSupported).Append('\n');
        sb.Append("status ").Append(PhraseRecognitionSystem.Status).Append('\n');
        sb.Append("restart ").Append(Raised(() => PhraseRecognitionSystem.Restart())).Append('\n');
        sb.Append("dictation ").Append(Raised(() => new DictationRecognizer())).Append('\n');
        sb.Append("keywords ").Append(Raised(() => new KeywordRecognizer(new[] { "jump", "duck" }))).Append('\n');
        GrammarRecognizer grammar = null;
        sb.Append("grammar ").Append(Raised(() => grammar = new GrammarRecognizer("grammar.xml"))).Append('\n');
        grammar.Start();
        sb.Append("grammar running ").Append(grammar.IsRunning).Append('\n');
        grammar.Dispose();
        grammar.Dispose();
        sb.Append("disposed twice ").Append(grammar.IsRunning).Append('\n');
        PhraseRecognitionSystem.Shutdown();
        sb.Append("status ").Append(PhraseRecognitionSystem.Status).Append('\n');
        return sb.ToString();
    }

    public static string WebCamAnswers()
    {
        var sb = new StringBuilder();
        WebCamDevice[] devices = WebCamTexture.devices;
        sb.Append("devices");
        foreach (WebCamDevice device in devices)
            sb.Append(" [").Append(device.name).Append(' ').Append(device.isFrontFacing).Append(']');
        sb.Append('\n');
        var cam = new WebCamTexture("Desk Cam", 2, 2, 30);
        sb.Append("requested ").Append(cam.deviceName).Append(' ').Append(cam.requestedWidth).Append('x').Append(cam.requestedHeight)
          .Append(' ').Append(cam.requestedFPS).Append('\n');
        cam.Play();
        sb.Append("playing ").Append(cam.isPlaying).Append(' ').Append(cam.width).Append('x').Append(cam.height).Append('\n');
        Color32[] pixels = cam.GetPixels32();
        sb.Append("pixels ").Append(pixels.Length).Append(' ').Append(pixels[0].r).Append(',').Append(pixels[0].g).Append(',')
          .Append(pixels[0].b).Append(',').Append(pixels[0].a).Append('\n');
        cam.Pause();
        sb.Append("paused ").Append(cam.isPlaying).Append('\n');
        cam.Stop();
        sb.Append("stopped ").Append(cam.isPlaying).Append(' ').Append(cam.didUpdateThisFrame).Append('\n');
        var missing = new WebCamTexture("Nowhere");
        missing.Play();
        sb.Append("missing ").Append(missing.isPlaying).Append('\n');
        DestroyNow(cam);
        DestroyNow(missing);
        return sb.ToString();
    }

    // Pixel reads: refused (with their errors) while stopped, the array lengths checked while running.
    public static string WebCamPixelAnswers()
    {
        var sb = new StringBuilder();
        var errors = new StringBuilder();
        Application.LogCallback listen = (condition, stack, type) => { if (type == LogType.Error) errors.Append(condition).Append('|'); };
        Application.logMessageReceived += listen;
        var cam = new WebCamTexture("Desk Cam", 2, 2);
        Color stopped = cam.GetPixel(0, 0);
        sb.Append("stopped pixel ").Append(stopped.r).Append(',').Append(stopped.g).Append(',').Append(stopped.b).Append(',').Append(stopped.a)
          .Append(' ').Append(cam.GetPixels32().Length).Append('\n');
        cam.Play();
        var mine = new Color32[4];
        sb.Append("same ").Append(object.ReferenceEquals(cam.GetPixels32(mine), mine)).Append(" new ").Append(cam.GetPixels32().Length)
          .Append(" wrong ").Append(cam.GetPixels32(new Color32[3]) == null).Append('\n');
        sb.Append("block ").Append(cam.GetPixels().Length).Append(' ').Append(cam.GetPixels(0, 0, 1, 2).Length).Append(' ')
          .Append(cam.GetPixels(0, 0, 65536, 65536) == null).Append(" alpha ").Append(cam.GetPixel(5, -3).a).Append('\n');
        sb.Append("rotation ").Append(cam.videoRotationAngle).Append(" mirrored ").Append(cam.videoVerticallyMirrored).Append('\n');
        cam.Stop();
        DestroyNow(cam);
        Application.logMessageReceived -= listen;
        sb.Append("errors ").Append(errors.ToString()).Append('\n');
        return sb.ToString();
    }

    // A webcam texture made without a device name on a machine without cameras.
    public static string WebCamWithoutCameras()
    {
        var cam = new WebCamTexture();
        string answer = "name " + cam.deviceName + " devices " + WebCamTexture.devices.Length + "\n";
        DestroyNow(cam);
        return answer;
    }

    static void DestroyNow(QorvaEngine.Object o) { QorvaEngine.Object.DestroyImmediate(o); }
}
