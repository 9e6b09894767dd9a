using System;

namespace QorvaEngine
{
    // The monitors the player renders to: display 0 is the main window's; the player hands the list
    // over at start-up and again when it changes.
    public class Display
    {
        internal IntPtr nativeDisplay;

        internal Display(IntPtr nativeDisplay) { this.nativeDisplay = nativeDisplay; }

        public static Display[] displays = new Display[] { new Display(IntPtr.Zero) };

        public static Display main { get { return displays[0]; } }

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
