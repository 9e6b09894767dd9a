using System;

namespace QorvaEngine
{
    // The monitors the player renders to: display 0 is the main window's; the player hands the list
    // over at start-up and again when it changes.
    public partial class Display
    {
        internal IntPtr nativeDisplay;

        internal Display(IntPtr nativeDisplay) { this.nativeDisplay = nativeDisplay; }

        public static Display[] displays = new Display[] { new Display(IntPtr.Zero) };

        public static Display main { get { return displays[0]; } }

        public int systemWidth { get { int w, h; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w, h; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }
        public int renderingWidth { get { int w, h; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w, h; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }

        public RenderBuffer colorBuffer { get { RenderBuffer c, d; GetRenderingBuffersImpl(nativeDisplay, out c, out d); return c; } }
        public RenderBuffer depthBuffer { get { RenderBuffer c, d; GetRenderingBuffersImpl(nativeDisplay, out c, out d); return d; } }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(nativeDisplay, width, height, refreshRate); }
        public void SetParams(int width, int height, int x, int y) { SetParamsImpl(nativeDisplay, width, height, x, y); }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        // The position relative to the display under the point: x, y and the display's index in z.
        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx, ry;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3(rx, ry, display);
        }

        public delegate void DisplaysUpdatedDelegate();

        public static event DisplaysUpdatedDelegate onDisplaysUpdated;

        static void RecreateDisplayList(IntPtr[] nativeDisplay)
        {
            // The main window's display is always there, even when no monitor was listed.
            if (nativeDisplay == null || nativeDisplay.Length == 0)
                nativeDisplay = new IntPtr[] { IntPtr.Zero };
            Display[] list = new Display[nativeDisplay.Length];
            for (int i = 0; i < nativeDisplay.Length; ++i)
                list[i] = new Display(nativeDisplay[i]);
            displays = list;
        }

        static void FireDisplaysUpdated()
        {
            if (onDisplaysUpdated != null)
                onDisplaysUpdated();
        }
    }
}
