using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace QorvaEngine
{
    // The legacy download object: the native download is in the first field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url) { InitWWW(url, null, null); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, null); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] flat = null;
            if (headers != null)
            {
                flat = new string[headers.Count * 2];
                int i = 0;
                foreach (KeyValuePair<string, string> header in headers)
                {
                    flat[i++] = header.Key;
                    flat[i++] = header.Value;
                }
            }
            InitWWW(url, postData, flat);
        }

        WWW(string url, Hash128 hash, uint crc) { INTERNAL_CALL_WWW(this, url, ref hash, crc); }

        public static WWW LoadFromCacheOrDownload(string url, int version) { return new WWW(url, new Hash128(0, 0, 0, (uint)version), 0); }
        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc) { return new WWW(url, new Hash128(0, 0, 0, (uint)version), crc); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc) { return new WWW(url, hash, crc); }

        ~WWW() { DestroyWWW(false); }
        public void Dispose() { DestroyWWW(true); }

        public string text
        {
            get
            {
                byte[] data = bytes;
                return data == null ? null : Encoding.UTF8.GetString(data);
            }
        }

        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }

        // A new clip fed from the download (its type from the URL's extension unless given).
        public AudioClip audioClip { get { return GetAudioClip(true); } }
        public AudioClip GetAudioClip(bool threeD) { return GetAudioClip(threeD, false); }
        public AudioClip GetAudioClip(bool threeD, bool stream) { return GetAudioClip(threeD, stream, AudioType.UNKNOWN); }
        public AudioClip GetAudioClip(bool threeD, bool stream, AudioType audioType)
        {
            return (AudioClip)GetAudioClipInternal(threeD, stream, false, (int)audioType);
        }
        public AudioClip GetAudioClipCompressed() { return GetAudioClipCompressed(true); }
        public AudioClip GetAudioClipCompressed(bool threeD) { return GetAudioClipCompressed(threeD, AudioType.UNKNOWN); }
        public AudioClip GetAudioClipCompressed(bool threeD, AudioType audioType)
        {
            return (AudioClip)GetAudioClipInternal(threeD, false, true, (int)audioType);
        }
    }
}
