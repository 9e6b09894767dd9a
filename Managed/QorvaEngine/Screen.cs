using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum ScreenOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, AutoRotation = 5, Landscape = 3 }

    // A screen mode: width and height in pixels and the refresh rate in hertz (0 when unknown).
    [StructLayout(LayoutKind.Sequential)]
    public struct Resolution
    {
        int m_Width;
        int m_Height;
        int m_RefreshRate;
        public int width { get { return m_Width; } set { m_Width = value; } }
        public int height { get { return m_Height; } set { m_Height = value; } }
        public int refreshRate { get { return m_RefreshRate; } set { m_RefreshRate = value; } }
        public override string ToString() { return string.Format("{0} x {1} @ {2}Hz", m_Width, m_Height, m_RefreshRate); }
    }

    public static partial class Screen
    {
        public static void SetResolution(int width, int height, bool fullscreen) { SetResolution(width, height, fullscreen, 0); }
        // Read through the internal call's out parameter: a record this small returned by value comes
        // back in registers, which a reflective call of the internal call does not read.
        public static Resolution currentResolution { get { Resolution r; get_currentResolution(out r); return r; } }
    }
}
