using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad) { position = pos; radius = rad; }
        public BoundingSphere(Vector4 packedSphere) { position = new Vector3(packedSphere.x, packedSphere.y, packedSphere.z); radius = packedSphere.w; }
    }

    // One sphere's change of state from one culling: bit 7 visible, bits 0..6 the distance band.
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    internal enum CullingQueryOptions { Normal = 0, IgnoreVisibility = 1, IgnoreDistance = 2 }

    // Visibility and distance bands of the script's own bounding spheres, worked out while the
    // target camera is culled. Dispose it from the main thread when done. The native group sits in
    // the first field (sequential layout keeps it there ahead of the delegate).
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup() { Init(); }
        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public StateChanged onStateChanged { get { return m_OnStateChanged; } set { m_OnStateChanged = value; } }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, -1, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }
        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }
        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }

        public void SetDistanceReferencePoint(Vector3 point) { INTERNAL_CALL_SetDistanceReferencePoint(this, ref point); }

        // Called by the engine with the events of one pass (possibly none).
        unsafe void SendEvents(IntPtr eventsPtr, int count)
        {
            if (m_OnStateChanged == null)
                return;
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPtr.ToPointer();
            for (int i = 0; i < count; ++i)
                m_OnStateChanged(events[i]);
        }
    }
}
