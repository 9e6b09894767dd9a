using System;

namespace QorvaEngine.Windows.Speech
{
    public enum ConfidenceLevel { High = 0, Medium = 1, Low = 2, Rejected = 3 }
    public enum SpeechSystemStatus { Stopped = 0, Running = 1, Failed = 2 }
    public enum SpeechError
    {
        NoError = 0, TopicLanguageNotSupported = 1, GrammarLanguageMismatch = 2, GrammarCompilationFailure = 3,
        AudioQualityFailure = 4, PauseLimitExceeded = 5, TimeoutExceeded = 6, NetworkFailure = 7, MicrophoneUnavailable = 8,
        UnknownError = 9
    }
    // The platform's recognition scenario: free dictation, web search, form filling.
    public enum DictationTopicConstraint { Dictation = 0, WebSearch = 1, Form = 2 }
    public enum DictationCompletionCause
    {
        Complete = 0, AudioQualityFailure = 1, Canceled = 2, TimeoutExceeded = 3, PauseLimitExceeded = 4, NetworkFailure = 5,
        MicrophoneUnavailable = 6, UnknownError = 7
    }

    public struct SemanticMeaning
    {
        public string key;
        public string[] values;
    }

    public struct PhraseRecognizedEventArgs
    {
        public readonly ConfidenceLevel confidence;
        public readonly SemanticMeaning[] semanticMeanings;
        public readonly string text;
        public readonly DateTime phraseStartTime;
        public readonly TimeSpan phraseDuration;

        internal PhraseRecognizedEventArgs(string text, ConfidenceLevel confidence, SemanticMeaning[] semanticMeanings, DateTime start,
                                           TimeSpan duration)
        {
            this.text = text;
            this.confidence = confidence;
            this.semanticMeanings = semanticMeanings;
            phraseStartTime = start;
            phraseDuration = duration;
        }
    }

    // The one continuous recognition session that phrase recognizers share.
    public static partial class PhraseRecognitionSystem
    {
        public delegate void ErrorDelegate(SpeechError errorCode);
        public delegate void StatusDelegate(SpeechSystemStatus status);
        public static event ErrorDelegate OnError;
        public static event StatusDelegate OnStatusChanged;

        // Called by the engine on the main thread.
        static void PhraseRecognitionSystem_InvokeErrorEvent(SpeechError errorCode)
        {
            ErrorDelegate handler = OnError;
            if (handler != null)
                handler(errorCode);
        }

        static void PhraseRecognitionSystem_InvokeStatusChangedEvent(SpeechSystemStatus status)
        {
            StatusDelegate handler = OnStatusChanged;
            if (handler != null)
                handler(status);
        }
    }

    public abstract partial class PhraseRecognizer : IDisposable
    {
        protected IntPtr m_Recognizer;

        public delegate void PhraseRecognizedDelegate(PhraseRecognizedEventArgs args);
        public event PhraseRecognizedDelegate OnPhraseRecognized;

        internal PhraseRecognizer() {}

        protected IntPtr CreateFromKeywords(string[] keywords, ConfidenceLevel minimumConfidence)
        {
            IntPtr value;
            INTERNAL_CALL_CreateFromKeywords(this, keywords, (int)minimumConfidence, out value);
            return value;
        }

        protected IntPtr CreateFromGrammarFile(string grammarFilePath, ConfidenceLevel minimumConfidence)
        {
            IntPtr value;
            INTERNAL_CALL_CreateFromGrammarFile(this, grammarFilePath, (int)minimumConfidence, out value);
            return value;
        }

        ~PhraseRecognizer()
        {
            if (m_Recognizer != IntPtr.Zero)
            {
                DestroyThreaded(m_Recognizer);
                m_Recognizer = IntPtr.Zero;
                GC.SuppressFinalize(this);
            }
        }

        public void Start()
        {
            if (m_Recognizer != IntPtr.Zero)
                Start_Internal(m_Recognizer);
        }

        public void Stop()
        {
            if (m_Recognizer != IntPtr.Zero)
                Stop_Internal(m_Recognizer);
        }

        // The native recognizer goes once: the pointer is cleared, so a second Dispose touches nothing.
        public void Dispose()
        {
            if (m_Recognizer != IntPtr.Zero)
            {
                Destroy(m_Recognizer);
                m_Recognizer = IntPtr.Zero;
            }
            GC.SuppressFinalize(this);
        }

        public bool IsRunning { get { return m_Recognizer != IntPtr.Zero && IsRunning_Internal(m_Recognizer); } }

        // Called by the engine on the main thread.
        void InvokePhraseRecognizedEvent(string text, ConfidenceLevel confidence, SemanticMeaning[] semanticMeanings, long phraseStartFileTime,
                                         long phraseDurationTicks)
        {
            PhraseRecognizedDelegate handler = OnPhraseRecognized;
            if (handler != null)
                handler(new PhraseRecognizedEventArgs(text, confidence, semanticMeanings, DateTime.FromFileTime(phraseStartFileTime),
                                                      TimeSpan.FromTicks(phraseDurationTicks)));
        }

        // keys: keyCount UTF-16 texts; valueSizes: the number of values of each key; values: all values,
        // one key's after another.
        static SemanticMeaning[] MarshalSemanticMeaning(IntPtr keys, IntPtr values, IntPtr valueSizes, int keyCount)
        {
            SemanticMeaning[] meanings = new SemanticMeaning[keyCount];
            int next = 0;
            for (int i = 0; i < keyCount; i++)
            {
                int count = System.Runtime.InteropServices.Marshal.ReadInt32(valueSizes, i * 4);
                meanings[i].key = System.Runtime.InteropServices.Marshal.PtrToStringUni(
                    System.Runtime.InteropServices.Marshal.ReadIntPtr(keys, i * IntPtr.Size));
                meanings[i].values = new string[count];
                for (int v = 0; v < count; v++, next++)
                    meanings[i].values[v] = System.Runtime.InteropServices.Marshal.PtrToStringUni(
                        System.Runtime.InteropServices.Marshal.ReadIntPtr(values, next * IntPtr.Size));
            }
            return meanings;
        }
    }

    public sealed class KeywordRecognizer : PhraseRecognizer
    {
        public string[] Keywords { get; private set; }

        public KeywordRecognizer(string[] keywords) : this(keywords, ConfidenceLevel.Medium) {}
        public KeywordRecognizer(string[] keywords, ConfidenceLevel minimumConfidence)
        {
            if (keywords == null)
                throw new ArgumentNullException("keywords");
            if (keywords.Length == 0)
                throw new ArgumentException("At least one keyword must be specified.", "keywords");
            Keywords = keywords;
            m_Recognizer = CreateFromKeywords(keywords, minimumConfidence);
        }
    }

    public sealed class GrammarRecognizer : PhraseRecognizer
    {
        public string GrammarFilePath { get; private set; }

        public GrammarRecognizer(string grammarFilePath) : this(grammarFilePath, ConfidenceLevel.Medium) {}
        public GrammarRecognizer(string grammarFilePath, ConfidenceLevel minimumConfidence)
        {
            GrammarFilePath = grammarFilePath;
            m_Recognizer = CreateFromGrammarFile(grammarFilePath, minimumConfidence);
        }
    }

    public sealed partial class DictationRecognizer : IDisposable
    {
        IntPtr m_Recognizer;

        public delegate void DictationHypothesisDelegate(string text);
        public delegate void DictationResultDelegate(string text, ConfidenceLevel confidence);
        public delegate void DictationCompletedDelegate(DictationCompletionCause cause);
        public delegate void DictationErrorHandler(string error, int hresult);
        public event DictationHypothesisDelegate DictationHypothesis;
        public event DictationResultDelegate DictationResult;
        public event DictationCompletedDelegate DictationComplete;
        public event DictationErrorHandler DictationError;

        public DictationRecognizer() : this(ConfidenceLevel.Medium, DictationTopicConstraint.Dictation) {}
        public DictationRecognizer(ConfidenceLevel minimumConfidence) : this(minimumConfidence, DictationTopicConstraint.Dictation) {}
        public DictationRecognizer(DictationTopicConstraint topic) : this(ConfidenceLevel.Medium, topic) {}
        public DictationRecognizer(ConfidenceLevel minimumConfidence, DictationTopicConstraint topic)
        {
            IntPtr value;
            INTERNAL_CALL_Create(this, (int)minimumConfidence, (int)topic, out value);
            m_Recognizer = value;
        }

        ~DictationRecognizer()
        {
            if (m_Recognizer != IntPtr.Zero)
            {
                DestroyThreaded(m_Recognizer);
                m_Recognizer = IntPtr.Zero;
                GC.SuppressFinalize(this);
            }
        }

        public SpeechSystemStatus Status
        {
            get { return m_Recognizer != IntPtr.Zero ? (SpeechSystemStatus)GetStatus(m_Recognizer) : SpeechSystemStatus.Stopped; }
        }

        public float AutoSilenceTimeoutSeconds
        {
            get { return m_Recognizer != IntPtr.Zero ? GetAutoSilenceTimeoutSeconds(m_Recognizer) : 0f; }
            set { if (m_Recognizer != IntPtr.Zero) SetAutoSilenceTimeoutSeconds(m_Recognizer, value); }
        }

        public float InitialSilenceTimeoutSeconds
        {
            get { return m_Recognizer != IntPtr.Zero ? GetInitialSilenceTimeoutSeconds(m_Recognizer) : 0f; }
            set { if (m_Recognizer != IntPtr.Zero) SetInitialSilenceTimeoutSeconds(m_Recognizer, value); }
        }

        public void Start()
        {
            if (m_Recognizer != IntPtr.Zero)
                Start(m_Recognizer);
        }

        public void Stop()
        {
            if (m_Recognizer != IntPtr.Zero)
                Stop(m_Recognizer);
        }

        // The native recognizer goes once: the pointer is cleared, so a second Dispose touches nothing.
        public void Dispose()
        {
            if (m_Recognizer != IntPtr.Zero)
            {
                Destroy(m_Recognizer);
                m_Recognizer = IntPtr.Zero;
            }
            GC.SuppressFinalize(this);
        }

        // Called by the engine on the main thread.
        void DictationRecognizer_InvokeHypothesisGeneratedEvent(string keyword)
        {
            DictationHypothesisDelegate handler = DictationHypothesis;
            if (handler != null)
                handler(keyword);
        }

        void DictationRecognizer_InvokeResultGeneratedEvent(string keyword, ConfidenceLevel level)
        {
            DictationResultDelegate handler = DictationResult;
            if (handler != null)
                handler(keyword, level);
        }

        void DictationRecognizer_InvokeCompletedEvent(DictationCompletionCause cause)
        {
            DictationCompletedDelegate handler = DictationComplete;
            if (handler != null)
                handler(cause);
        }

        void DictationRecognizer_InvokeErrorEvent(string error, int hresult)
        {
            DictationErrorHandler handler = DictationError;
            if (handler != null)
                handler(error, hresult);
        }
    }
}
