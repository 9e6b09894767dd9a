using System.Runtime.CompilerServices;

namespace QorvaEngine
{
    public sealed class Application
    {
        // Asks the player to quit at the end of this frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        public static extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern bool isBatchmode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
