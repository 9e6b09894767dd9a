using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum NPOTSupport { None = 0, Restricted = 1, Full = 2 }

    public enum DeviceType { Unknown = 0, Handheld = 1, Console = 2, Desktop = 3 }

    // What the machine and the graphics device can do.
    public sealed partial class SystemInfo
    {
    }

    // The profiler reports only memory figures on this player.
    public sealed partial class Profiler
    {
    }

    // The sorting layers of the project's tag manager, in sorting order.
    [StructLayout(LayoutKind.Sequential)]
    public partial struct SortingLayer
    {
        int m_Id;

        public int id { get { return m_Id; } }
        public string name { get { return IDToName(m_Id); } }
        public int value { get { return GetLayerValueFromID(m_Id); } }

        public static SortingLayer[] layers
        {
            get
            {
                int[] ids = GetSortingLayerIDsInternal();
                var layers = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    layers[i].m_Id = ids[i];
                return layers;
            }
        }
    }
}

namespace QorvaEngine.Rendering
{
    // The graphics back end in use (the renderer ids of the device layer).
    public enum GraphicsDeviceType { OpenGL2 = 0, Direct3D9 = 1, Direct3D11 = 2, Null = 4, OpenGLES2 = 8, OpenGLES3 = 11, OpenGLCore = 17, Direct3D12 = 18 }

    [Flags]
    public enum CopyTextureSupport { None = 0, Basic = 1, Copy3D = 2, DifferentTypes = 4, TextureToRT = 8, RTToTexture = 16 }
}
