using System;
using System.Collections;
using System.Collections.Generic;
using QorvaEngine;
using QorvaEngine.Networking;

// The web test game's probe: with "-webTestUrl <base URL>" it sends a GET of <base>/text and a form
// POST to <base>/form, then legacy downloads of a text, a PNG and a missing page, each yielded in
// this coroutine, logs what came back and quits.
// With requests on the command line it sends those instead, one after another, logs one line for
// each and quits:
//   -webRequest <METHOD> <URL>   starts a request (any method: GET, HEAD, POST, PUT, DELETE, custom)
//   -webBody <file>              its body: the file's bytes (an empty file uploads 0 bytes)
//   -webHeader "<Name>: <value>" a request header (repeatable)
//   -webTimeout <seconds>        aborts the request when it has not ended by then
//   -webLegacy                   sends it as a legacy download (WWW): a POST of the body, or a GET
//                                without one; the method given is only logged
//   -webQuitWhileSending         quits as soon as the request has begun to send its body (or has
//                                ended, without one), the request left running
public class DemoWebProbe : MonoBehaviour
{
    class CommandLineRequest
    {
        public string method, url, bodyFile;
        public List<string> headers = new List<string>();
        public float timeout = -1;
        public bool legacy, quitWhileSending;
    }

    static List<CommandLineRequest> ParseRequests(string[] args)
    {
        var requests = new List<CommandLineRequest>();
        for (int i = 0; i < args.Length; ++i)
        {
            bool hasValue = i + 1 < args.Length;
            CommandLineRequest last = requests.Count > 0 ? requests[requests.Count - 1] : null;
            if (args[i] == "-webRequest" && i + 2 < args.Length)
            {
                requests.Add(new CommandLineRequest { method = args[i + 1], url = args[i + 2] });
                i += 2;
            }
            else if (args[i] == "-webBody" && hasValue && last != null)
                last.bodyFile = args[++i];
            else if (args[i] == "-webHeader" && hasValue && last != null)
                last.headers.Add(args[++i]);
            else if (args[i] == "-webLegacy" && last != null)
                last.legacy = true;
            else if (args[i] == "-webQuitWhileSending" && last != null)
                last.quitWhileSending = true;
            else if (args[i] == "-webTimeout" && hasValue && last != null)
                float.TryParse(args[++i], System.Globalization.NumberStyles.Float, System.Globalization.CultureInfo.InvariantCulture, out last.timeout);
        }
        return requests;
    }

    static uint[] s_CrcTable;

    // CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
    static uint Crc32(byte[] data)
    {
        if (s_CrcTable == null)
        {
            s_CrcTable = new uint[256];
            for (uint n = 0; n < 256; ++n)
            {
                uint c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                s_CrcTable[n] = c;
            }
        }
        uint crc = 0xFFFFFFFFu;
        foreach (byte b in data)
            crc = s_CrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
        return crc ^ 0xFFFFFFFFu;
    }

    IEnumerator RunCommandLineRequests(string[] args)
    {
        List<CommandLineRequest> requests = ParseRequests(args);
        int number = 0;
        foreach (CommandLineRequest c in requests)
        {
            ++number;
            string prefix = "DemoWebProbe: request " + number + (c.legacy ? " WWW " : " ") + c.method + " " + c.url;
            UploadHandler upload = null;
            byte[] body = null;
            if (c.bodyFile != null)
            {
                try { body = System.IO.File.ReadAllBytes(c.bodyFile); }
                catch (Exception e)
                {
                    Debug.Log(prefix + " cannot read the body file " + c.bodyFile + ": " + e.Message);
                    continue;
                }
                if (!c.legacy)
                    upload = new UploadHandlerRaw(body.Length > 0 ? body : null);
            }
            if (c.legacy)
            {
                var legacyHeaders = new Dictionary<string, string>();
                foreach (string header in c.headers)
                {
                    int colon = header.IndexOf(':');
                    if (colon > 0)
                        legacyHeaders[header.Substring(0, colon).Trim()] = header.Substring(colon + 1).Trim();
                }
                WWW www = new WWW(c.url, body, legacyHeaders);
                while (!www.isDone)
                {
                    if (c.quitWhileSending && www.uploadProgress > 0)
                    {
                        Debug.Log(prefix + " quitting with it in flight");
                        Application.Quit();
                        yield break;
                    }
                    yield return null;
                }
                byte[] got = www.bytes;
                Debug.Log(prefix + " error " + (www.error ?? "none").Trim() + " body " + got.Length + " crc32 " + Crc32(got).ToString("x8"));
                www.Dispose();
                continue;
            }
            QorvaWebRequest request = null;
            try
            {
                request = new QorvaWebRequest(c.url, c.method, new DownloadHandlerBuffer(), upload);
                foreach (string header in c.headers)
                {
                    int colon = header.IndexOf(':');
                    if (colon <= 0)
                        throw new ArgumentException("a header is given as \"Name: value\", not \"" + header + "\"");
                    request.SetRequestHeader(header.Substring(0, colon).Trim(), header.Substring(colon + 1).Trim());
                }
            }
            catch (Exception e)
            {
                Debug.Log(prefix + " refused: " + e.GetType().Name + ": " + e.Message);
                if (request != null)
                    request.Dispose();
                else if (upload != null)
                    upload.Dispose();
                continue;
            }
            Begin(request);
            float deadline = c.timeout >= 0 ? Time.realtimeSinceStartup + c.timeout : float.PositiveInfinity;
            bool aborted = false;
            while (!request.isDone)
            {
                if (c.quitWhileSending && request.uploadedBytes > 0)
                {
                    Debug.Log(prefix + " quitting with it in flight, uploaded " + request.uploadedBytes);
                    Application.Quit();
                    yield break;
                }
                if (!aborted && Time.realtimeSinceStartup > deadline)
                {
                    request.Abort();
                    aborted = true;
                }
                yield return null;
            }
            if (c.quitWhileSending)
            {
                Debug.Log(prefix + " quitting after it ended, status " + request.responseCode);
                Application.Quit();
                yield break;
            }
            byte[] data = request.downloadHandler.data;
            var line = new System.Text.StringBuilder(prefix);
            line.Append(" status ").Append(request.responseCode).Append(" error ").Append(request.error ?? "none");
            line.Append(" uploaded ").Append(request.uploadedBytes);
            Dictionary<string, string> headers = request.GetResponseHeaders();
            line.Append(" headers ").Append(headers != null ? headers.Count : 0).Append(" [");
            if (headers != null)
            {
                bool first = true;
                foreach (KeyValuePair<string, string> h in headers)
                {
                    if (h.Key == "Date")
                        continue;  // the time of day: the one value no run repeats
                    line.Append(first ? "" : "; ").Append(h.Key).Append(": ").Append(h.Value);
                    first = false;
                }
            }
            line.Append("] body ").Append(data.Length).Append(" crc32 ").Append(Crc32(data).ToString("x8"));
            line.Append(" text ").Append(request.downloadHandler.text.Length);
            Debug.Log(line.ToString());
            request.Dispose();
        }
        // The operations Send returned hold their requests until they are finalized. The collector
        // also scans the native stack conservatively, so a frame later, from frames of their own,
        // twice: a stale copy of an operation's address in a frame still on the stack kept one alive.
        yield return null;
        Collect();
        yield return null;
        Collect();
        Debug.Log("DemoWebProbe: requests done " + number);
    }

    // Sends the request; the operation Send returns is left only in this frame.
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static void Begin(QorvaWebRequest request) { request.Send(); }

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.NoInlining)]
    static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    IEnumerator Start()
    {
        string[] args = Environment.GetCommandLineArgs();
        if (Array.IndexOf(args, "-webRequest") >= 0)
        {
            yield return StartCoroutine(RunCommandLineRequests(args));
            Application.Quit();
            yield break;
        }
        int at = Array.IndexOf(args, "-webTestUrl");
        if (at < 0 || at + 1 >= args.Length)
        {
            Debug.Log("DemoWebProbe: no -webTestUrl given");
            yield break;
        }
        string baseUrl = args[at + 1];

        QorvaWebRequest get = QorvaWebRequest.Get(baseUrl + "/text");
        yield return get.Send();
        Debug.Log("DemoWebProbe: GET done " + get.isDone + " error " + (get.error ?? "none") + " status " + get.responseCode +
                  " header X-Test-Header=" + get.GetResponseHeader("X-Test-Header") + " body '" + get.downloadHandler.text + "'");

        Dictionary<string, string> form = new Dictionary<string, string>();
        form["player"] = "qorva";
        form["score"] = "42";
        QorvaWebRequest post = QorvaWebRequest.Post(baseUrl + "/form", form);
        yield return post.Send();
        Debug.Log("DemoWebProbe: POST done " + post.isDone + " error " + (post.error ?? "none") + " status " + post.responseCode +
                  " body '" + post.downloadHandler.text + "'");
        get.Dispose();
        post.Dispose();

        WWW text = new WWW(baseUrl + "/text");
        yield return text;
        Debug.Log("DemoWebProbe: WWW text done " + text.isDone + " error " + (text.error ?? "none") + " bytes " + text.bytes.Length +
                  " text '" + text.text + "'");
        WWW image = new WWW(baseUrl + "/image/png");
        yield return image;
        Texture2D texture = image.texture;
        Debug.Log("DemoWebProbe: WWW image done " + image.isDone + " error " + (image.error ?? "none") + " texture " + texture.width +
                  "x" + texture.height);
        WWW missing = new WWW(baseUrl + "/missing");
        yield return missing;
        Debug.Log("DemoWebProbe: WWW missing done " + missing.isDone + " error '" + (missing.error ?? "none").Trim() + "'");
        text.Dispose();
        image.Dispose();
        missing.Dispose();
        Application.Quit();
    }
}
