using System;
using System.Runtime.InteropServices;

namespace QorvaEngine.Networking
{
    // The source of a request's body; the native handler is in the first field.
    [StructLayout(LayoutKind.Sequential)]
    public partial class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler() {}

        ~UploadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data { get { return GetData(); } }
        public string contentType { get { return GetContentType(); } set { SetContentType(value); } }
        public float progress { get { return GetProgress(); } }

        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "text/plain"; }
        internal virtual void SetContentType(string newContentType) {}
        internal virtual float GetProgress() { return 0.5f; }
    }

    // A byte payload sent as it is.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { InternalCreateRaw(data); }

        internal override byte[] GetData() { return InternalGetData(); }
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override float GetProgress() { return InternalGetProgress(); }
    }
}
