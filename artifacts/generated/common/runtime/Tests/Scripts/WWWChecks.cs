using System;
using System.Text;
using QorvaEngine;

// Checks of the download bindings with "file://" URLs.
public static partial class BindingChecks
{
    static void WaitForDownload(WWW download)
    {
        for (int i = 0; i < 2000 && !download.isDone; ++i)
            System.Threading.Thread.Sleep(5);
    }

    public static string DownloadAnswers(string fileURL)
    {
        var sb = new StringBuilder();
        var download = new WWW(fileURL);
        WaitForDownload(download);
        sb.Append("file ").Append(download.isDone).Append(" [").Append(download.text).Append("] ").Append(download.bytes.Length).Append(' ')
          .Append(download.size).Append(' ').Append(download.error == null).Append(' ').Append(download.url == fileURL).Append('\n');
        sb.Append("get url [").Append(WWW.GetURL(fileURL)).Append("]\n");
        var missing = new WWW(fileURL + ".missing");
        WaitForDownload(missing);
        sb.Append("missing ").Append(missing.isDone).Append(' ').Append(missing.error != null).Append(' ').Append(missing.bytes.Length).Append(' ')
          .Append(missing.size).Append('\n');
        download.Dispose();
        sb.Append("disposed ").Append(Outcome(() => { bool d = download.isDone; })).Append(" | ").Append(Outcome(() => download.Dispose())).Append('\n');
        missing.Dispose();
        return sb.ToString();
    }
}

// Textures made and filled from "file://" downloads: the instance ids of the results, which the
// native test inspects.
public static partial class BindingChecks
{
    public static string DownloadTextures(string folderURL)
    {
        var sb = new StringBuilder();
        var first = new WWW(folderURL + "/first.png");
        WaitForDownload(first);
        Texture2D readable = first.texture;
        Texture2D nonReadable = first.textureNonReadable;
        sb.Append("texture ").Append(readable.GetInstanceID()).Append(' ').Append(nonReadable.GetInstanceID()).Append('\n');

        var second = new WWW(folderURL + "/second.png");
        WaitForDownload(second);
        second.LoadImageIntoTexture(readable);
        sb.Append("null target ").Append(Outcome(() => second.LoadImageIntoTexture(null))).Append('\n');

        var text = new WWW(folderURL + "/not-an-image.txt");
        WaitForDownload(text);
        sb.Append("text ").Append(text.texture.GetInstanceID()).Append('\n');

        var missing = new WWW(folderURL + "/missing.png");
        WaitForDownload(missing);
        Texture2D empty = missing.texture;
        sb.Append("missing ").Append(empty != null ? empty.GetInstanceID() : 0).Append('\n');
        first.Dispose();
        second.Dispose();
        text.Dispose();
        missing.Dispose();
        return sb.ToString();
    }
}
