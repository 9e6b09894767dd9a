using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    [Flags]
    public enum ComputeBufferType { Default = 0, Raw = 1, Append = 2, Counter = 4, [Obsolete] DrawIndirect = 256, IndirectArguments = 256, GPUMemory = 512 }

    public sealed partial class ComputeShader : Object
    {
        public void SetVector(string name, Vector4 val) { INTERNAL_CALL_SetVector(name, ref val); }
        public void SetFloats(string name, params float[] values) { Internal_SetFloats(name, values); }
        public void SetInts(string name, params int[] values) { Internal_SetInts(name, values); }
        public void SetBool(string name, bool val) { SetInt(name, val ? 1 : 0); }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer) { DispatchIndirect(kernelIndex, argsBuffer, 0); }
        public void DispatchIndirect(int kernelIndex, ComputeBuffer argsBuffer, uint argsOffset)
        {
            if (argsBuffer == null)
                throw new ArgumentNullException("argsBuffer");
            Internal_DispatchIndirect(kernelIndex, argsBuffer, argsOffset);
        }
    }

    // A buffer of the graphics device for compute shaders; the first field holds the native buffer.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            if (count <= 0)
                throw new ArgumentException("Attempting to create a zero length compute buffer", "count");
            if (stride <= 0)
                throw new ArgumentException("Attempting to create a compute buffer with a negative or null stride", "stride");
            m_Ptr = IntPtr.Zero;
            InitBuffer(this, count, stride, type);
        }
        ~ComputeBuffer() { Dispose(false); }
        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }
        void Dispose(bool disposing) { DestroyBuffer(this); }

        public void SetData(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalSetData(data, Marshal.SizeOf(data.GetType().GetElementType()));
        }
        public void GetData(Array data)
        {
            if (data == null)
                throw new ArgumentNullException("data");
            InternalGetData(data, Marshal.SizeOf(data.GetType().GetElementType()));
        }
    }
}
