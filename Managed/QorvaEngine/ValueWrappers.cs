using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // Managed objects that own one native value, reached through the pointer in their first field.
    // These values are plain data, so the managed side allocates and initialises them itself.

    // Offsets of a rectangle's four edges (native value: four 32-bit integers).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class RectOffset
    {
        internal IntPtr m_Ptr;

        public RectOffset()
        {
            m_Ptr = Marshal.AllocHGlobal(16);
            for (int i = 0; i < 4; ++i)
                Marshal.WriteInt32(m_Ptr, i * 4, 0);
        }

        public RectOffset(int left, int right, int top, int bottom) : this()
        {
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        ~RectOffset()
        {
            if (m_Ptr != IntPtr.Zero)
                Marshal.FreeHGlobal(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        public int left { get { return Marshal.ReadInt32(m_Ptr, 0); } set { Marshal.WriteInt32(m_Ptr, 0, value); } }
        public int right { get { return Marshal.ReadInt32(m_Ptr, 4); } set { Marshal.WriteInt32(m_Ptr, 4, value); } }
        public int top { get { return Marshal.ReadInt32(m_Ptr, 8); } set { Marshal.WriteInt32(m_Ptr, 8, value); } }
        public int bottom { get { return Marshal.ReadInt32(m_Ptr, 12); } set { Marshal.WriteInt32(m_Ptr, 12, value); } }

        public override string ToString() { return string.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom); }
    }

    // A colour ramp of up to eight colour keys and eight alpha keys. Native value (66 bytes): eight
    // packed RGBA keys, eight 16-bit colour times, eight 16-bit alpha times, the two key counts.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Gradient
    {
        const int kKeys = 0, kColorTimes = 32, kAlphaTimes = 48, kColorCount = 64, kAlphaCount = 65, kSize = 66;

        internal IntPtr m_Ptr;

        // Two white keys at times 0 and 1, two opaque alpha keys at the same times.
        public Gradient()
        {
            m_Ptr = Marshal.AllocHGlobal(kSize);
            for (int i = 0; i < kSize; ++i)
                Marshal.WriteByte(m_Ptr, i, 0);
            for (int i = 0; i < 8; ++i)
                Marshal.WriteInt32(m_Ptr, kKeys + i * 4, i < 2 ? -1 : 0);
            Marshal.WriteInt16(m_Ptr, kColorTimes + 2, unchecked((short)65535));
            Marshal.WriteInt16(m_Ptr, kAlphaTimes + 2, unchecked((short)65535));
            Marshal.WriteByte(m_Ptr, kColorCount, 2);
            Marshal.WriteByte(m_Ptr, kAlphaCount, 2);
        }

        ~Gradient()
        {
            if (m_Ptr != IntPtr.Zero)
                Marshal.FreeHGlobal(m_Ptr);
            m_Ptr = IntPtr.Zero;
        }

        public int colorKeyCount { get { return Marshal.ReadByte(m_Ptr, kColorCount); } }
        public int alphaKeyCount { get { return Marshal.ReadByte(m_Ptr, kAlphaCount); } }

        // Key i: its colour (alpha from alpha key i) and its 16-bit colour and alpha times.
        public Color32 GetKey(int i)
        {
            int packed = Marshal.ReadInt32(m_Ptr, kKeys + i * 4);
            return new Color32((byte)packed, (byte)(packed >> 8), (byte)(packed >> 16), (byte)(packed >> 24));
        }
        public int GetColorTime(int i) { return (ushort)Marshal.ReadInt16(m_Ptr, kColorTimes + i * 2); }
        public int GetAlphaTime(int i) { return (ushort)Marshal.ReadInt16(m_Ptr, kAlphaTimes + i * 2); }

        public void SetKey(int i, Color32 color, int colorTime, int alphaTime)
        {
            Marshal.WriteInt32(m_Ptr, kKeys + i * 4, color.r | (color.g << 8) | (color.b << 16) | (color.a << 24));
            Marshal.WriteInt16(m_Ptr, kColorTimes + i * 2, unchecked((short)colorTime));
            Marshal.WriteInt16(m_Ptr, kAlphaTimes + i * 2, unchecked((short)alphaTime));
        }
        public void SetKeyCounts(int colorKeys, int alphaKeys)
        {
            Marshal.WriteByte(m_Ptr, kColorCount, (byte)colorKeys);
            Marshal.WriteByte(m_Ptr, kAlphaCount, (byte)alphaKeys);
        }

        public override string ToString()
        {
            System.Text.StringBuilder sb = new System.Text.StringBuilder("Gradient(");
            for (int i = 0; i < 8; ++i)
            {
                Color32 c = GetKey(i);
                sb.AppendFormat("{0}.{1}.{2}.{3}@{4}/{5} ", c.r, c.g, c.b, c.a, GetColorTime(i), GetAlphaTime(i));
            }
            sb.AppendFormat("{0}/{1})", colorKeyCount, alphaKeyCount);
            return sb.ToString();
        }
    }
}
