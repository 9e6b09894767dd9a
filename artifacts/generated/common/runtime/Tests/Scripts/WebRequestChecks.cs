using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;
using QorvaEngine;
using QorvaEngine.Networking;

// A script download handler that writes down every call it gets, with the frame it came in.
public class RecordingDownloadHandler : DownloadHandlerScript
{
    public static int s_Frame;
    public readonly List<string> calls = new List<string>();
    public readonly List<byte> bytes = new List<byte>();
    public bool refuse;
    public DownloadHandler disposeFirst;  // disposed by the first ReceiveData

    public RecordingDownloadHandler() {}
    public RecordingDownloadHandler(byte[] preallocated) : base(preallocated) {}

    protected override bool ReceiveData(byte[] data, int dataLength)
    {
        calls.Add("data " + s_Frame + " " + dataLength + " " + data.Length);
        if (disposeFirst != null)
        {
            disposeFirst.Dispose();
            disposeFirst = null;
        }
        for (int i = 0; i < dataLength; ++i)
            bytes.Add(data[i]);
        return !refuse;
    }
    protected override void ReceiveContentLength(int contentLength) { calls.Add("length " + s_Frame + " " + contentLength); }
    protected override void CompleteContent() { calls.Add("complete " + s_Frame); }
    protected override float GetProgress() { return 0.25f; }
}

// Checks of the web request bindings; one answer a line.
public static partial class BindingChecks
{
    static string WF(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

    // An internal member of the engine assembly, read through reflection.
    static object Internal(object target, string name)
    {
        const BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Instance;
        MethodInfo method = target.GetType().GetMethod(name, flags, null, Type.EmptyTypes, null);
        if (method != null)
            return method.Invoke(target, null);
        return target.GetType().GetField(name, flags).GetValue(target);
    }

    // What an action raised: the exception's class and message, or "ok".
    static string WebRaised(Action action)
    {
        try
        {
            action();
            return "ok";
        }
        catch (Exception e)
        {
            return e.GetType().Name + ": " + e.Message;
        }
    }

    static QorvaWebRequest s_Sent, s_Failed, s_Posted;
    static DownloadHandlerBuffer s_PostedBuffer;
    static List<string> s_Lines;

    // Before and while sending: defaults, refusals with their messages, the destroyed forms.
    // The argument: the server's base URL, "|", a URL where nothing listens.
    public static string WebRequestBeforeAndWhileSending(string urls)
    {
        string baseUrl = urls.Split('|')[0], closedUrl = urls.Split('|')[1];
        var sb = new StringBuilder();
        var r = new QorvaWebRequest(baseUrl + "/text");
        sb.Append("defaults ").Append(r.isModifiable).Append(' ').Append(r.responseCode).Append(' ').Append(WF(r.uploadProgress))
          .Append(' ').Append(WF(r.downloadProgress)).Append(' ').Append(r.redirectLimit).Append(' ').Append(r.chunkedTransfer)
          .Append(' ').Append(r.useHttpContinue).Append(' ').Append(r.method).Append(' ').Append(r.error == null).Append(' ')
          .Append(r.isDone).Append(' ').Append(r.uploadHandler == null).Append(' ').Append(r.downloadHandler == null).Append('\n');
        sb.Append("limit129 ").Append(WebRaised(() => r.redirectLimit = 129)).Append('\n');
        r.redirectLimit = -5;
        sb.Append("limit-5 ").Append(r.redirectLimit).Append('\n');
        r.redirectLimit = 128;
        sb.Append("limit128 ").Append(r.redirectLimit).Append('\n');
        sb.Append("host ").Append(WebRaised(() => r.SetRequestHeader("Host", "x"))).Append('\n');
        sb.Append("badname ").Append(WebRaised(() => r.SetRequestHeader("Bad Name", "x"))).Append('\n');
        sb.Append("badvalue ").Append(WebRaised(() => r.SetRequestHeader("X-Tab", "a\tb"))).Append('\n');
        r.SetRequestHeader("X-Custom", "one");
        r.SetRequestHeader("x-custom", "two");
        sb.Append("header ").Append(r.GetRequestHeader("X-CUSTOM")).Append(' ').Append(r.GetRequestHeader("Missing") == null).Append('\n');
        r.method = "post";
        sb.Append("method ").Append(r.method).Append(' ').Append(Internal(r, "InternalGetMethod")).Append('\n');
        r.method = "patch";
        sb.Append("custom ").Append(r.method).Append(' ').Append(Internal(r, "InternalGetMethod")).Append(' ').Append(Internal(r, "InternalGetCustomMethod")).Append('\n');
        r.method = "GET";
        sb.Append("emptyraw ").Append(WebRaised(() => new UploadHandlerRaw(new byte[0]))).Append('\n');
        var none = new UploadHandlerRaw(null);
        sb.Append("nullraw ").Append(none.data.Length).Append(' ').Append(WF(none.progress)).Append(' ').Append(none.contentType == "").Append('\n');
        var raw = new UploadHandlerRaw(new byte[] { 1, 2, 3 });
        raw.contentType = "application/x-test";
        sb.Append("raw ").Append(raw.data.Length).Append(' ').Append(raw.contentType).Append(' ').Append(WF(raw.progress)).Append('\n');
        none.Dispose();
        raw.Dispose();

        var buffer = new DownloadHandlerBuffer();
        r.downloadHandler = buffer;
        sb.Append("handler ").Append(object.ReferenceEquals(r.downloadHandler, buffer)).Append(' ').Append(buffer.isDone).Append('\n');

        // A destroyed handler still set on a request, and a destroyed request.
        var orphan = new QorvaWebRequest(baseUrl + "/text");
        var gone = new DownloadHandlerBuffer();
        orphan.downloadHandler = gone;
        gone.Dispose();
        sb.Append("gonehandler ").Append(WebRaised(() => { var h = orphan.downloadHandler; })).Append('\n');
        sb.Append("gonebuffer ").Append(WebRaised(() => { var d = gone.data; })).Append('\n');
        var goneRaw = new UploadHandlerRaw(new byte[] { 9 });
        orphan.uploadHandler = goneRaw;
        goneRaw.Dispose();
        sb.Append("goneupload ").Append(WebRaised(() => { var h = orphan.uploadHandler; })).Append(' ')
          .Append(WebRaised(() => { var t = goneRaw.contentType; })).Append('\n');
        var goneTexture = new DownloadHandlerTexture();
        goneTexture.Dispose();
        sb.Append("gonetexture ").Append(WebRaised(() => { var t = goneTexture.texture; })).Append('\n');
        var goneBundle = new DownloadHandlerAssetBundle(baseUrl + "/x.bundle", 0);
        goneBundle.Dispose();
        sb.Append("gonebundle ").Append(WebRaised(() => { var b = goneBundle.assetBundle; })).Append(' ')
          .Append(WebRaised(() => { var d = goneBundle.data; })).Append('\n');
        orphan.Dispose();
        sb.Append("gonerequest ").Append(WebRaised(() => { var u = orphan.url; })).Append(' ').Append(WebRaised(() => orphan.Send())).Append('\n');

        AsyncOperation op = r.Send();
        sb.Append("sent ").Append(op != null).Append(' ').Append(r.isModifiable).Append('\n');
        sb.Append("again ").Append(WebRaised(() => r.Send())).Append('\n');
        s_Sent = r;
        s_Lines = new List<string>();
        AppendSentRefusals(r, s_Lines);
        foreach (string line in s_Lines)
            sb.Append(line).Append('\n');

        // A closed port, and a form post.
        s_Failed = new QorvaWebRequest(closedUrl, "GET", new DownloadHandlerBuffer(), null);
        s_Failed.Send();
        var form = new Dictionary<string, string>();
        form["a b"] = "c&d";
        form["e"] = "\u00e9";
        s_Posted = QorvaWebRequest.Post(baseUrl + "/form", form);
        s_PostedBuffer = (DownloadHandlerBuffer)s_Posted.downloadHandler;
        s_Posted.Send();
        return sb.ToString();
    }

    static void AppendSentRefusals(QorvaWebRequest r, List<string> lines)
    {
        lines.Add("url " + WebRaised(() => r.url = "http://other/"));
        lines.Add("method " + WebRaised(() => r.method = "PUT"));
        lines.Add("custom " + WebRaised(() => r.method = "PATCH"));
        lines.Add("continue " + WebRaised(() => r.useHttpContinue = false));
        lines.Add("limit " + WebRaised(() => r.redirectLimit = 3));
        lines.Add("chunked " + WebRaised(() => r.chunkedTransfer = false));
        lines.Add("header " + WebRaised(() => r.SetRequestHeader("A", "b")));
        lines.Add("upload " + WebRaised(() => r.uploadHandler = null));
        lines.Add("download " + WebRaised(() => r.downloadHandler = null));
    }

    public static string WebRequestsDone()
    {
        return (s_Sent.isDone && s_Failed.isDone && s_Posted.isDone).ToString();
    }

    // After completion: results, headers, progress, the same refusals.
    public static string WebRequestAfterCompletion()
    {
        var sb = new StringBuilder();
        QorvaWebRequest r = s_Sent;
        sb.Append("done ").Append(r.isDone).Append(' ').Append(r.isError).Append(' ').Append(r.responseCode).Append(' ')
          .Append(r.error == null).Append(' ').Append(Internal(r, "InternalGetError")).Append(' ').Append(WF(r.uploadProgress)).Append(' ')
          .Append(WF(r.downloadProgress)).Append(' ').Append(r.downloadedBytes).Append(' ').Append(r.uploadedBytes).Append('\n');
        sb.Append("text ").Append(r.downloadHandler.text).Append(' ').Append(r.downloadHandler.data.Length).Append(' ')
          .Append(r.downloadHandler.isDone).Append('\n');
        sb.Append("response ").Append(r.GetResponseHeader("x-test-header")).Append(' ').Append(r.GetResponseHeader("Nope") == null).Append('\n');
        Dictionary<string, string> headers = r.GetResponseHeaders();
        var keys = new List<string>((string[])Internal(r, "InternalGetResponseHeaderKeys"));
        sb.Append("keys ").Append(string.Join(",", keys.ToArray())).Append(' ').Append(headers["content-type"]).Append('\n');
        var after = new List<string>();
        AppendSentRefusals(r, after);
        sb.Append("same ").Append(string.Join("|", after.ToArray()) == string.Join("|", s_Lines.ToArray())).Append('\n');
        sb.Append("failed ").Append(s_Failed.isError).Append(' ').Append(s_Failed.responseCode).Append(' ').Append(s_Failed.error)
          .Append(' ').Append(Internal(s_Failed, "InternalGetError")).Append(' ').Append(s_Failed.GetResponseHeader("Server") == null).Append(' ')
          .Append(Internal(s_Failed, "InternalGetResponseHeaderKeys") == null).Append('\n');
        sb.Append("posted ").Append(s_Posted.responseCode).Append(' ').Append(s_PostedBuffer.text).Append(' ')
          .Append(s_Posted.uploadedBytes).Append(' ').Append(s_Posted.uploadHandler.data.Length).Append('\n');
        s_Sent.Dispose();
        s_Failed.Dispose();
        s_Posted.Dispose();
        return sb.ToString();
    }

    // Script download handlers driven frame by frame by the test.
    static QorvaWebRequest s_ScriptRequest;
    static RecordingDownloadHandler s_ScriptHandler;

    public static string StartScriptDownload(string url)
    {
        RecordingDownloadHandler.s_Frame = 0;
        s_ScriptHandler = new RecordingDownloadHandler();
        s_ScriptRequest = new QorvaWebRequest(url, "GET", s_ScriptHandler, null);
        s_ScriptRequest.Send();
        return "started";
    }

    // The running script handler's native address, for the test to watch its ring.
    public static string ScriptHandlerAddress() { return ((IntPtr)Internal(s_ScriptHandler, "m_Ptr")).ToInt64().ToString(CultureInfo.InvariantCulture); }

    public static string NextFrame()
    {
        ++RecordingDownloadHandler.s_Frame;
        return s_ScriptRequest == null ? "False" : s_ScriptRequest.isDone.ToString();
    }

    // The calls, then whether the bytes are the server's pattern (byte i is i % 251).
    public static string ScriptDownloadReport()
    {
        var sb = new StringBuilder();
        foreach (string call in s_ScriptHandler.calls)
            sb.Append(call).Append('\n');
        bool pattern = true;
        for (int i = 0; i < s_ScriptHandler.bytes.Count; ++i)
            pattern &= s_ScriptHandler.bytes[i] == (byte)(i % 251);
        sb.Append("bytes ").Append(s_ScriptHandler.bytes.Count).Append(' ').Append(pattern).Append(' ').Append(s_ScriptRequest.isError)
          .Append(' ').Append(s_ScriptRequest.responseCode).Append(' ').Append(s_ScriptRequest.error ?? "none").Append(' ')
          .Append(s_ScriptHandler.isDone).Append(' ').Append(WF(s_ScriptRequest.downloadProgress)).Append('\n');
        s_ScriptRequest.Dispose();
        s_ScriptRequest = null;
        s_ScriptHandler.Dispose();
        return sb.ToString();
    }

    // A handler fed by the test directly (no transfer): its native address for the test.
    static RecordingDownloadHandler s_Direct;

    public static string MakeDirectHandler(string preallocated)
    {
        RecordingDownloadHandler.s_Frame = 0;
        int length = int.Parse(preallocated, CultureInfo.InvariantCulture);
        s_Direct = length > 0 ? new RecordingDownloadHandler(new byte[length]) : new RecordingDownloadHandler();
        return ((IntPtr)Internal(s_Direct, "m_Ptr")).ToInt64().ToString(CultureInfo.InvariantCulture);
    }

    public static string DirectHandlerRefuses() { s_Direct.refuse = true; return "ok"; }

    public static string DirectHandlerReport()
    {
        var sb = new StringBuilder();
        foreach (string call in s_Direct.calls)
            sb.Append(call).Append('\n');
        bool pattern = true;
        for (int i = 0; i < s_Direct.bytes.Count; ++i)
            pattern &= s_Direct.bytes[i] == (byte)(i % 251);
        sb.Append("bytes ").Append(s_Direct.bytes.Count).Append(' ').Append(pattern).Append('\n');
        return sb.ToString();
    }

    // Three handlers in the order B, A, C; A's first data disposes B and is refused. The
    // addresses of A and C for the test.
    static RecordingDownloadHandler s_B, s_A, s_C;

    public static string MakeDisposingHandlers()
    {
        RecordingDownloadHandler.s_Frame = 0;
        s_B = new RecordingDownloadHandler();
        s_A = new RecordingDownloadHandler();
        s_C = new RecordingDownloadHandler();
        s_A.disposeFirst = s_B;
        s_A.refuse = true;
        return ((IntPtr)Internal(s_A, "m_Ptr")).ToInt64().ToString(CultureInfo.InvariantCulture) + " " +
               ((IntPtr)Internal(s_C, "m_Ptr")).ToInt64().ToString(CultureInfo.InvariantCulture);
    }

    public static string DisposingHandlersReport()
    {
        string answer = "A " + string.Join("|", s_A.calls.ToArray()) + " C " + string.Join("|", s_C.calls.ToArray()) + " C bytes " + s_C.bytes.Count;
        s_A.Dispose();
        s_C.Dispose();
        s_A = s_B = s_C = null;
        return answer;
    }

    // A request with a script handler that nobody disposes: its finalizer (on the collector's
    // finalizer thread) disposes the handler, which leaves the frame's pump.
    static void ForgetAScriptRequest(string url) { new QorvaWebRequest(url, "GET", new RecordingDownloadHandler(), null); }

    public static string MakeAndForgetScriptRequest(string url)
    {
        ForgetAScriptRequest(url);
        return "ok";
    }

    public static string CollectAndFinalize()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return "ok";
    }

    public static string DestroyDirectHandler()
    {
        s_Direct.Dispose();
        s_Direct = null;
        return "ok";
    }
}

// Texture downloads: PNG, JPEG, bytes that are no image, an empty body.
public static partial class BindingChecks
{
    static QorvaWebRequest[] s_Textures;

    public static string StartTextureDownloads(string baseUrl)
    {
        string[] paths = { "/image/png", "/image/jpeg", "/image/none", "/bytes/0" };
        s_Textures = new QorvaWebRequest[paths.Length];
        var sb = new StringBuilder();
        for (int i = 0; i < paths.Length; ++i)
        {
            s_Textures[i] = QorvaWebRequest.GetTexture(baseUrl + paths[i]);
            s_Textures[i].Send();
        }
        var handler = (DownloadHandlerTexture)s_Textures[0].downloadHandler;
        sb.Append("early ").Append(handler.isDone ? "done" : WebRaised(() => { var t = handler.texture; })).Append('\n');
        return sb.ToString();
    }

    public static string TextureDownloadsDone()
    {
        foreach (QorvaWebRequest r in s_Textures)
            if (!r.isDone)
                return "False";
        return "True";
    }

    static string Pixel(Color32 c) { return c.r + "," + c.g + "," + c.b + "," + c.a; }

    public static string TextureDownloadReport()
    {
        var sb = new StringBuilder();
        string[] names = { "png", "jpeg", "none", "empty" };
        for (int i = 0; i < s_Textures.Length; ++i)
        {
            QorvaWebRequest r = s_Textures[i];
            var handler = (DownloadHandlerTexture)r.downloadHandler;
            sb.Append(names[i]).Append(' ').Append(r.isError).Append(' ').Append(r.responseCode).Append(' ').Append(handler.isDone)
              .Append(' ').Append(handler.data.Length > 0);
            if (!handler.isDone)
            {
                sb.Append(' ').Append(WebRaised(() => { var t = handler.texture; })).Append('\n');
                continue;
            }
            Texture2D texture = handler.texture;
            sb.Append(' ').Append(texture.width).Append('x').Append(texture.height);
            Color32[] pixels = texture.GetPixels32(0);
            if (i == 0)
                foreach (Color32 p in pixels)
                    sb.Append(' ').Append(Pixel(p));
            else
                sb.Append(' ').Append(Pixel(pixels[0]));
            sb.Append(' ').Append(object.ReferenceEquals(texture, handler.texture)).Append('\n');
            QorvaEngine.Object.DestroyImmediate(texture);
        }
        foreach (QorvaWebRequest r in s_Textures)
            r.Dispose();
        return sb.ToString();
    }
}

// Buffers that never received a byte (a 204, an empty body, a refused connection, a handler never
// sent) answer the empty text and an empty array; a downloaded WAVE file becomes an AudioClip that
// a source plays.
public static partial class BindingChecks
{
    static QorvaWebRequest[] s_Empty;
    static QorvaWebRequest s_Audio;
    static AudioSource s_WebSpeaker;

    // The argument: the server's base URL, "|", a URL where nothing listens.
    public static string StartEmptyAndAudioDownloads(string urls)
    {
        string baseUrl = urls.Split('|')[0], closedUrl = urls.Split('|')[1];
        string[] targets = { baseUrl + "/status/204", baseUrl + "/bytes/0", closedUrl };
        s_Empty = new QorvaWebRequest[targets.Length];
        for (int i = 0; i < targets.Length; ++i)
        {
            s_Empty[i] = new QorvaWebRequest(targets[i], "GET", new DownloadHandlerBuffer(), null);
            s_Empty[i].Send();
        }
        s_Audio = new QorvaWebRequest(baseUrl + "/audio/wav", "GET", new DownloadHandlerAudioClip(baseUrl + "/audio/wav", AudioType.WAV), null);
        s_Audio.Send();
        var unsent = new DownloadHandlerBuffer();
        string text = unsent.text;
        unsent.Dispose();
        return "unsent '" + text + "' " + (text != null);
    }

    public static string EmptyAndAudioDownloadsDone()
    {
        foreach (QorvaWebRequest r in s_Empty)
            if (!r.isDone)
                return "False";
        return s_Audio.isDone.ToString();
    }

    public static string EmptyAndAudioReport()
    {
        var sb = new StringBuilder();
        foreach (QorvaWebRequest r in s_Empty)
        {
            DownloadHandler h = r.downloadHandler;
            sb.Append(r.responseCode).Append(' ').Append(r.error ?? "none").Append(" '").Append(h.text).Append("' ")
              .Append(h.text != null).Append(' ').Append(h.data.Length).Append('\n');
            r.Dispose();
        }
        var handler = (DownloadHandlerAudioClip)s_Audio.downloadHandler;
        AudioClip clip = handler.audioClip;
        float[] samples = new float[4];
        clip.GetData(samples, 0);
        sb.Append("clip ").Append(s_Audio.responseCode).Append(' ').Append(clip.frequency).Append(' ').Append(clip.channels).Append(' ')
          .Append(clip.samples).Append(' ').Append(object.ReferenceEquals(clip, handler.audioClip));
        foreach (float s in samples)
            sb.Append(' ').Append(Mathf.RoundToInt(s * 32768));
        sb.Append('\n');
        s_WebSpeaker = new GameObject("Web Speaker").AddComponent<AudioSource>();
        s_WebSpeaker.clip = clip;
        s_WebSpeaker.Play();
        s_Audio.Dispose();
        return sb.ToString();
    }

    // After the host mixed a few updates: the downloaded clip is playing and its time moved.
    public static string WebClipPlayback()
    {
        string answer = (s_WebSpeaker.isPlaying ? "playing " : "quiet ") + (s_WebSpeaker.timeSamples > 0) + " " + s_WebSpeaker.clip.name.Length;
        AudioClip clip = s_WebSpeaker.clip;
        QorvaEngine.Object.DestroyImmediate(s_WebSpeaker.gameObject);
        QorvaEngine.Object.DestroyImmediate(clip);
        return answer;
    }
}
