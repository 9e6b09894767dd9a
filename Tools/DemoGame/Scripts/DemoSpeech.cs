using System;
using System.Text;
using System.Threading;
using QorvaEngine;
using QorvaEngine.Windows.Speech;

// The speech test game's script. With "-speech-dictation" on the command line it dictates: a
// DictationRecognizer logs its hypotheses, results and its end, then the game quits. Otherwise a
// KeywordRecognizer of three phrases and a GrammarRecognizer over the grammar file beside the data
// ("DemoSpeech.grxml") log every phrase with its confidence and semantic values; the grammar's
// phrase, or an error of the phrase recognition system, ends the game. Every line says whether it came on the main thread. A bound of 60 seconds
// only ends a game that heard nothing.
public class DemoSpeech : MonoBehaviour
{
    int mainThread;
    float startedAt;
    KeywordRecognizer keywords;
    GrammarRecognizer grammar;
    DictationRecognizer dictation;
    bool done;

    string OnMain() { return " main " + (Thread.CurrentThread.ManagedThreadId == mainThread); }

    void Start()
    {
        mainThread = Thread.CurrentThread.ManagedThreadId;
        startedAt = Time.realtimeSinceStartup;
        Debug.Log("DemoSpeech: supported " + PhraseRecognitionSystem.isSupported);
        PhraseRecognitionSystem.OnError += code =>
        {
            Debug.Log("DemoSpeech: system error " + code + OnMain());
            Quit();
        };
        if (Array.IndexOf(Environment.GetCommandLineArgs(), "-speech-dictation") >= 0)
        {
            dictation = new DictationRecognizer();
            dictation.AutoSilenceTimeoutSeconds = 1.5f;
            dictation.InitialSilenceTimeoutSeconds = 30.0f;
            dictation.DictationHypothesis += text => Debug.Log("DemoSpeech: hypothesis " + text + OnMain());
            dictation.DictationResult += (text, confidence) => Debug.Log("DemoSpeech: dictation [" + text + "] confidence " + confidence + OnMain());
            dictation.DictationError += (error, hresult) => Debug.Log("DemoSpeech: dictation error " + error + " " + hresult + OnMain());
            dictation.DictationComplete += cause =>
            {
                Debug.Log("DemoSpeech: dictation complete " + cause + OnMain());
                Quit();
            };
            dictation.Start();
            Debug.Log("DemoSpeech: dictating");
            return;
        }
        keywords = new KeywordRecognizer(new[] { "computer", "activate shields", "fire torpedoes" });
        keywords.OnPhraseRecognized += args => Debug.Log("DemoSpeech: keyword [" + args.text + "] confidence " + args.confidence + OnMain());
        keywords.Start();
        grammar = new GrammarRecognizer(Application.dataPath + "/DemoSpeech.grxml");
        grammar.OnPhraseRecognized += args =>
        {
            var meanings = new StringBuilder();
            if (args.semanticMeanings != null)
                foreach (SemanticMeaning m in args.semanticMeanings)
                    meanings.Append(" " + m.key + "=" + string.Join(",", m.values));
            Debug.Log("DemoSpeech: grammar [" + args.text + "] confidence " + args.confidence + " meanings" + meanings + OnMain());
            Quit();
        };
        grammar.Start();
        Debug.Log("DemoSpeech: listening " + keywords.IsRunning + " " + grammar.IsRunning + " status " + PhraseRecognitionSystem.Status);
    }

    void Update()
    {
        // A bound against a recognizer that never answers, well past what the tests' recordings
        // take to be heard on a loaded machine under the sanitizers (over 60 s for 10 s of sound),
        // and short of their 170 s limit.
        if (Time.realtimeSinceStartup - startedAt > 140.0f)
        {
            Debug.Log("DemoSpeech: heard nothing more");
            Quit();
        }
    }

    void Quit()
    {
        if (done)
            return;
        done = true;
        if (keywords != null)
            keywords.Dispose();
        if (grammar != null)
            grammar.Dispose();
        if (dictation != null)
            dictation.Dispose();
        keywords = null;
        grammar = null;
        dictation = null;
        Debug.Log("DemoSpeech: done");
        Application.Quit();
    }
}
