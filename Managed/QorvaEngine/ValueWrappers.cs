using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    // Managed objects that own one native value, reached through the pointer in their first field.
    // These values are plain data, so the managed side allocates and initialises them itself.

    // Offsets of a rectangle's four edges; the native value (four 32-bit integers) is made by Init.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class RectOffset
    {
        internal IntPtr m_Ptr;

        public RectOffset() { Init(); }

        public RectOffset(int left, int right, int top, int bottom) : this()
        {
            this.left = left;
            this.right = right;
            this.top = top;
            this.bottom = bottom;
        }

        ~RectOffset() { Cleanup(); }

        public Rect Add(Rect rect) { Rect r; INTERNAL_CALL_Add(ref rect, out r); return r; }
        public Rect Remove(Rect rect) { Rect r; INTERNAL_CALL_Remove(ref rect, out r); return r; }

        public override string ToString() { return string.Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", left, right, top, bottom); }
    }

    // A colour ramp of up to eight colour keys and eight alpha keys. Native value (66 bytes, made by
    // Init): eight packed RGBA keys, eight 16-bit colour times, eight 16-bit alpha times, the two key
    // counts.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Gradient
    {
        const int kKeys = 0, kColorTimes = 32, kAlphaTimes = 48, kColorCount = 64, kAlphaCount = 65;

        internal IntPtr m_Ptr;

        // Two white keys at times 0 and 1, two opaque alpha keys at the same times.
        public Gradient() { Init(); }

        ~Gradient() { Cleanup(); }

        public Color Evaluate(float time)
        {
            Color result;
            INTERNAL_CALL_Evaluate(this, time, out result);
            return result;
        }

        public int colorKeyCount { get { return Marshal.ReadByte(Native(), kColorCount); } }
        public int alphaKeyCount { get { return Marshal.ReadByte(Native(), kAlphaCount); } }

        // Key i: its colour (alpha from alpha key i) and its 16-bit colour and alpha times. The
        // slot is checked before the native value is touched: a write through an unchecked index
        // landed in whatever block the allocator had put beside the gradient.
        public Color32 GetKey(int i)
        {
            int packed = Marshal.ReadInt32(Slot(i, "GetKey"), kKeys + i * 4);
            return new Color32((byte)packed, (byte)(packed >> 8), (byte)(packed >> 16), (byte)(packed >> 24));
        }
        public int GetColorTime(int i) { return (ushort)Marshal.ReadInt16(Slot(i, "GetColorTime"), kColorTimes + i * 2); }
        public int GetAlphaTime(int i) { return (ushort)Marshal.ReadInt16(Slot(i, "GetAlphaTime"), kAlphaTimes + i * 2); }

        public void SetKey(int i, Color32 color, int colorTime, int alphaTime)
        {
            IntPtr native = Slot(i, "SetKey");
            Marshal.WriteInt32(native, kKeys + i * 4, color.r | (color.g << 8) | (color.b << 16) | (color.a << 24));
            Marshal.WriteInt16(native, kColorTimes + i * 2, unchecked((short)colorTime));
            Marshal.WriteInt16(native, kAlphaTimes + i * 2, unchecked((short)alphaTime));
        }
        // Each count is 2..8 (the native gradient reads that many slots); other counts change nothing.
        public void SetKeyCounts(int colorKeys, int alphaKeys)
        {
            if (colorKeys < kMinKeyCount || colorKeys > kSlotCount)
                throw new ArgumentOutOfRangeException("colorKeys", "SetKeyCounts: a gradient has 2 to 8 colour keys");
            if (alphaKeys < kMinKeyCount || alphaKeys > kSlotCount)
                throw new ArgumentOutOfRangeException("alphaKeys", "SetKeyCounts: a gradient has 2 to 8 alpha keys");
            IntPtr native = Native();
            Marshal.WriteByte(native, kColorCount, (byte)colorKeys);
            Marshal.WriteByte(native, kAlphaCount, (byte)alphaKeys);
        }

        const int kSlotCount = 8, kMinKeyCount = 2;

        // The native value; a gradient whose handle was cleared (or never made) raises as the bindings do.
        IntPtr Native()
        {
            if (m_Ptr == IntPtr.Zero)
                throw new NullReferenceException("GetRef");
            return m_Ptr;
        }

        // The native value for slot i of the eight, the index checked first (as the curve's members do).
        IntPtr Slot(int i, string member)
        {
            if (i < 0 || i >= kSlotCount)
                throw new IndexOutOfRangeException(member);
            return Native();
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

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;
        public GradientColorKey(Color col, float time) { color = col; this.time = time; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;
        public GradientAlphaKey(float alpha, float time) { this.alpha = alpha; this.time = time; }
    }

    public enum WrapMode { Once = 1, Loop = 2, PingPong = 4, Default = 0, ClampForever = 8, Clamp = 1 }

    // A key of an AnimationCurve: time, value and the two tangents.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;

        public Keyframe(float time, float value) { m_Time = time; m_Value = value; m_InTangent = 0; m_OutTangent = 0; }
        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    // A keyframed curve; the native curve is made by Init and freed by Cleanup.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }

        ~AnimationCurve() { Cleanup(); }

        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }

        public Keyframe this[int index] { get { return GetKey_Internal(index); } }

        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }

        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }

        Keyframe GetKey_Internal(int index)
        {
            Keyframe key;
            INTERNAL_CALL_GetKey_Internal(this, index, out key);
            return key;
        }

        public static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            float tangent = (valueEnd - valueStart) / (timeEnd - timeStart);
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0f, tangent), new Keyframe(timeEnd, valueEnd, tangent, 0f));
        }

        public static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd)
        {
            return new AnimationCurve(new Keyframe(timeStart, valueStart, 0f, 0f), new Keyframe(timeEnd, valueEnd, 0f, 0f));
        }
    }
}
