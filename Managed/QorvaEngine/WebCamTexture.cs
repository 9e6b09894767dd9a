using System;

namespace QorvaEngine
{
    // A camera of the machine, as WebCamTexture.devices lists it.
    public struct WebCamDevice
    {
        internal string m_Name;
        internal int m_Flags;

        public string name { get { return m_Name; } }
        public bool isFrontFacing { get { return (m_Flags & 1) == 1; } }
    }

    // A texture that shows the live picture of a camera.
    public sealed partial class WebCamTexture : Texture
    {
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight, int requestedFPS)
        {
            Internal_CreateWebCamTexture(this, deviceName, requestedWidth, requestedHeight, requestedFPS);
        }
        public WebCamTexture(string deviceName, int requestedWidth, int requestedHeight) : this(deviceName, requestedWidth, requestedHeight, 0) {}
        public WebCamTexture(string deviceName) : this(deviceName, 0, 0, 0) {}
        public WebCamTexture(int requestedWidth, int requestedHeight, int requestedFPS) : this("", requestedWidth, requestedHeight, requestedFPS) {}
        public WebCamTexture(int requestedWidth, int requestedHeight) : this("", requestedWidth, requestedHeight, 0) {}
        public WebCamTexture() : this("", 0, 0, 0) {}

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }

        // Every device's record: its name (made unique with " 1", " 2", ...) and flags 1.
        public static WebCamDevice[] devices
        {
            get
            {
                string[] names = Internal_GetDeviceNames();
                var list = new WebCamDevice[names.Length];
                for (int i = 0; i < names.Length; ++i)
                {
                    list[i].m_Name = names[i];
                    list[i].m_Flags = 1;
                }
                return list;
            }
        }

        public Color32[] GetPixels32() { return Internal_GetPixels32(); }
        public Color32[] GetPixels32(Color32[] colors) { return Internal_GetPixels32(); }
    }
}
