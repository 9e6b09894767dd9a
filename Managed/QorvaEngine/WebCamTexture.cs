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

        public Color GetPixel(int x, int y)
        {
            Color color;
            INTERNAL_CALL_GetPixel(this, x, y, out color);
            return color;
        }
        public Color[] GetPixels() { return GetPixels(0, 0, width, height); }
        public Color32[] GetPixels32() { return GetPixels32(null); }
    }
}
