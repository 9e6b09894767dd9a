using System.Runtime.InteropServices;

namespace QorvaEngine.SceneManagement
{
    // A loaded scene, named by the engine's handle (0 for none).
    [StructLayout(LayoutKind.Sequential)]
    public struct Scene
    {
        int m_Handle;
        public int handle { get { return m_Handle; } }
        public bool IsValid() { return m_Handle != 0; }
        public static bool operator==(Scene a, Scene b) { return a.m_Handle == b.m_Handle; }
        public static bool operator!=(Scene a, Scene b) { return a.m_Handle != b.m_Handle; }
        public override bool Equals(object other) { return other is Scene && ((Scene)other).m_Handle == m_Handle; }
        public override int GetHashCode() { return m_Handle; }
    }
}
