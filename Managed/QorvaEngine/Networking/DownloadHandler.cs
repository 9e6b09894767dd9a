using System;
using System.Runtime.InteropServices;
using System.Text;

namespace QorvaEngine.Networking
{
    // The consumer of a response's body; the native handler is in the first field. Subclasses of
    // DownloadHandlerScript override ReceiveData and the other hooks, which the engine calls on the
    // main thread.
    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler() {}

        ~DownloadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        protected virtual byte[] GetData() { return null; }

        protected virtual string GetText()
        {
            byte[] bytes = GetData();
            return bytes != null && bytes.Length > 0 ? Encoding.UTF8.GetString(bytes) : "";
        }

        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) {}
        protected virtual void CompleteContent() {}
        protected virtual float GetProgress() { return 0.0f; }
    }

    // Keeps the body in memory.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer() { InternalCreateBuffer(); }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }

        public static string GetContent(QorvaWebRequest www)
        {
            DownloadHandlerBuffer buffer = www.downloadHandler as DownloadHandlerBuffer;
            return buffer != null ? buffer.text : null;
        }
    }

    // Hands the body to the subclass's ReceiveData once per frame.
    [StructLayout(LayoutKind.Sequential)]
    public partial class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() { InternalCreateScript(); }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException("Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }
    }

    // Makes a Texture2D of the body (PNG or JPEG; anything else shows the placeholder picture).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() { InternalCreateTexture(true); }
        public DownloadHandlerTexture(bool readable) { InternalCreateTexture(readable); }

        protected override byte[] GetData() { return InternalGetData(); }

        public Texture2D texture { get { return InternalGetTexture(); } }

        public static Texture2D GetContent(QorvaWebRequest www)
        {
            DownloadHandlerTexture handler = www.downloadHandler as DownloadHandlerTexture;
            return handler != null ? handler.texture : null;
        }
    }

    // Streams the body into an asset-bundle load (a version already in the cache loads from there
    // without a transfer).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc) { InternalCreateAssetBundle(url, crc); }

        public DownloadHandlerAssetBundle(string url, uint version, uint crc)
        {
            Hash128 hash = new Hash128(0, 0, 0, version);
            INTERNAL_CALL_InternalCreateAssetBundle(this, url, ref hash, crc);
        }

        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc) { INTERNAL_CALL_InternalCreateAssetBundle(this, url, ref hash, crc); }

        protected override byte[] GetData() { throw new NotSupportedException("Raw data access is not supported for asset bundles"); }
        protected override string GetText() { throw new NotSupportedException("String access is not supported for asset bundles"); }
    }

    // Keeps the body and makes an AudioClip that reads it (the audio type as the audio kit numbers it;
    // UNKNOWN: from the URL's extension).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class DownloadHandlerAudioClip : DownloadHandler
    {
        public DownloadHandlerAudioClip(string url, AudioType audioType) { InternalCreateAudioClip(url, (int)audioType); }
        public DownloadHandlerAudioClip(string url, int audioType) { InternalCreateAudioClip(url, audioType); }

        protected override byte[] GetData() { return InternalGetData(); }
    }
}
