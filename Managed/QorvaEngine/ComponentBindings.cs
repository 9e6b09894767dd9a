using System.Runtime.CompilerServices;

namespace QorvaEngine
{
    public partial class Component
    {
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed partial class GameObject
    {
        public extern Transform transform
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public partial class Transform
    {
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);
    }
}
