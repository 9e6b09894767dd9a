using System;
using System.Collections;
using System.Collections.Generic;
using QorvaEngine;
using QorvaEngine.Networking;

// The web test game's probe: with "-webTestUrl <base URL>" it sends a GET of <base>/text and a form
// POST to <base>/form, then legacy downloads of a text, a PNG and a missing page, each yielded in
// this coroutine, logs what came back and quits.
public class DemoWebProbe : MonoBehaviour
{
    IEnumerator Start()
    {
        string[] args = Environment.GetCommandLineArgs();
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
