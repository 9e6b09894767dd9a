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
}
