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
