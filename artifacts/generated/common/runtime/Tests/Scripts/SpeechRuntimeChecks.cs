using System;
using System.Text;
using QorvaEngine.Windows.Speech;

// Speech where the runtime answers (the test's own runtime): a keyword recognizer hears its phrase
// with its semantic meanings, and the phrase recognition system's status and errors reach scripts.
public static partial class BindingChecks
{
    static StringBuilder s_Heard;
    static KeywordRecognizer s_Keywords;

    static void OnSystemStatus(SpeechSystemStatus status) { s_Heard.Append("status ").Append(status).Append('\n'); }
    static void OnSystemError(SpeechError error) { s_Heard.Append("error ").Append(error).Append('\n'); }

    public static string SpeechStartKeywords()
    {
        s_Heard = new StringBuilder();
        PhraseRecognitionSystem.OnStatusChanged += OnSystemStatus;
        PhraseRecognitionSystem.OnError += OnSystemError;
        s_Keywords = new KeywordRecognizer(new[] { "lights on", "lights off" }, ConfidenceLevel.Medium);
        s_Keywords.OnPhraseRecognized += args =>
        {
            s_Heard.Append("phrase ").Append(args.text).Append(' ').Append(args.confidence);
            if (args.semanticMeanings != null)
                foreach (SemanticMeaning meaning in args.semanticMeanings)
                    s_Heard.Append(' ').Append(meaning.key).Append('=').Append(string.Join(",", meaning.values));
            s_Heard.Append(' ').Append(args.phraseStartTime.ToFileTime()).Append(' ').Append(args.phraseDuration.Ticks).Append('\n');
        };
        s_Keywords.Start();
        return "supported " + PhraseRecognitionSystem.isSupported + "\nrunning " + s_Keywords.IsRunning + " " + PhraseRecognitionSystem.Status + "\n";
    }

    public static string SpeechHeard()
    {
        s_Keywords.Dispose();
        PhraseRecognitionSystem.Shutdown();
        PhraseRecognitionSystem.OnStatusChanged -= OnSystemStatus;
        PhraseRecognitionSystem.OnError -= OnSystemError;
        string heard = s_Heard.ToString();
        s_Heard = null;
        s_Keywords = null;
        return heard;
    }
}
