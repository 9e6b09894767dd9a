using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using QorvaEngine;

// Loops the bindings benchmark times: Transform.position read and written back through the
// internal calls, the same two C functions through [DllImport], and an empty managed method of the
// same shape (the anchor).
public static class BindingBench
{
    public static void InternalCallLoop(Transform transform, int count)
    {
        for (int i = 0; i < count; ++i)
            transform.position = transform.position;
    }

    [DllImport("__Internal")] static extern void Transform_INTERNAL_get_position(IntPtr self, out Vector3 value);
    [DllImport("__Internal")] static extern void Transform_INTERNAL_set_position(IntPtr self, ref Vector3 value);

    // The receiver is the wrapper's address, pinned by the caller.
    public static void DllImportLoop(IntPtr transform, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Vector3 position;
            Transform_INTERNAL_get_position(transform, out position);
            Transform_INTERNAL_set_position(transform, ref position);
        }
    }

    [MethodImpl(MethodImplOptions.NoInlining)] static void EmptyGet(Transform transform, out Vector3 value) { value = new Vector3(); }
    [MethodImpl(MethodImplOptions.NoInlining)] static void EmptySet(Transform transform, ref Vector3 value) { }

    public static void EmptyMethodLoop(Transform transform, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Vector3 position;
            EmptyGet(transform, out position);
            EmptySet(transform, ref position);
        }
    }
}
