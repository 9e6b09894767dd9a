using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace QorvaEngine.Networking
{
    // One HTTP request; the native request is in the first field. Send returns the operation a
    // coroutine yields until the request is done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class QorvaWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        static readonly string[] s_Verbs = { kHttpVerbGET, kHttpVerbPOST, kHttpVerbPUT, kHttpVerbHEAD };

        public QorvaWebRequest()
        {
            InternalCreate();
            disposeDownloadHandlerOnDispose = disposeUploadHandlerOnDispose = true;
        }

        public QorvaWebRequest(string url) : this()
        {
            this.url = url;
        }

        public QorvaWebRequest(string url, string method) : this()
        {
            this.url = url;
            this.method = method;
        }

        public QorvaWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler) : this()
        {
            this.url = url;
            this.method = method;
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        // A handler holds its managed object through a strong handle until it is destroyed, so the
        // request destroys its handlers with it (unless told not to).
        public bool disposeDownloadHandlerOnDispose { get; set; }
        public bool disposeUploadHandlerOnDispose { get; set; }

        ~QorvaWebRequest()
        {
            DisposeHandlers();
            InternalDestroy();
        }

        public void Dispose()
        {
            DisposeHandlers();
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        void DisposeHandlers()
        {
            if (m_Ptr == IntPtr.Zero)
                return;
            try
            {
                DownloadHandler download = downloadHandler;
                if (download != null && disposeDownloadHandlerOnDispose)
                    download.Dispose();
            }
            catch (NullReferenceException) {}
            try
            {
                UploadHandler upload = uploadHandler;
                if (upload != null && disposeUploadHandlerOnDispose)
                    upload.Dispose();
            }
            catch (NullReferenceException) {}
        }

        public static QorvaWebRequest Get(string uri) { return new QorvaWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null); }

        public static QorvaWebRequest GetTexture(string uri) { return GetTexture(uri, false); }

        public static QorvaWebRequest GetTexture(string uri, bool nonReadable)
        {
            return new QorvaWebRequest(uri, kHttpVerbGET, new DownloadHandlerTexture(!nonReadable), null);
        }

        public static QorvaWebRequest Head(string uri) { return new QorvaWebRequest(uri, kHttpVerbHEAD); }

        public static QorvaWebRequest Delete(string uri) { return new QorvaWebRequest(uri, kHttpVerbDELETE); }

        public static QorvaWebRequest Put(string uri, byte[] bodyData)
        {
            return new QorvaWebRequest(uri, kHttpVerbPUT, new DownloadHandlerBuffer(), new UploadHandlerRaw(bodyData));
        }

        public static QorvaWebRequest Put(string uri, string bodyData) { return Put(uri, Encoding.UTF8.GetBytes(bodyData)); }

        // A form body as given ("a=1&b=2"), sent as application/x-www-form-urlencoded.
        public static QorvaWebRequest Post(string uri, string postData)
        {
            byte[] payload = string.IsNullOrEmpty(postData) ? null : Encoding.UTF8.GetBytes(postData);
            UploadHandlerRaw upload = new UploadHandlerRaw(payload);
            upload.contentType = "application/x-www-form-urlencoded";
            return new QorvaWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(), upload);
        }

        public static QorvaWebRequest Post(string uri, Dictionary<string, string> formFields)
        {
            StringBuilder form = new StringBuilder();
            foreach (KeyValuePair<string, string> field in formFields)
            {
                if (form.Length > 0)
                    form.Append('&');
                AppendEscaped(form, field.Key);
                form.Append('=');
                AppendEscaped(form, field.Value);
            }
            return Post(uri, form.ToString());
        }

        // Percent-encodes the UTF-8 bytes of a form field; letters, digits and "-_.~" stay.
        static void AppendEscaped(StringBuilder form, string text)
        {
            const string kHex = "0123456789ABCDEF";
            foreach (byte b in Encoding.UTF8.GetBytes(text ?? ""))
            {
                char c = (char)b;
                if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~')
                    form.Append(c);
                else
                    form.Append('%').Append(kHex[b >> 4]).Append(kHex[b & 15]);
            }
        }

        public AsyncOperation Send() { return InternalBegin(); }

        public void Abort() { InternalAbort(); }

        public string url { get { return InternalGetUrl(); } set { InternalSetUrl(value); } }

        public string method
        {
            get
            {
                int m = InternalGetMethod();
                return m >= 0 && m < s_Verbs.Length ? s_Verbs[m] : InternalGetCustomMethod();
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a QorvaWebRequest's method to an empty or null string");
                int m = Array.IndexOf(s_Verbs, value.ToUpperInvariant());
                if (m >= 0)
                    InternalSetMethod(m);
                else
                    InternalSetCustomMethod(value.ToUpperInvariant());
            }
        }

        public bool isHttpError { get { return responseCode >= 400; } }

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }

        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] keys = InternalGetResponseHeaderKeys();
            if (keys == null)
                return null;
            Dictionary<string, string> headers = new Dictionary<string, string>(keys.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string key in keys)
                headers[key] = GetResponseHeader(key);
            return headers;
        }
    }
}
