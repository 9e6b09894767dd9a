using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QorvaEngine.Analytics
{
    // What an analytics call answers.
    public enum AnalyticsResult
    {
        Ok = 0,
        NotInitialized = 1,
        AnalyticsDisabled = 2,
        TooManyItems = 3,
        SizeLimitReached = 4,
        TooManyRequests = 5,
        InvalidData = 6
    }

    public enum Gender
    {
        Male = 0,
        Female = 1,
        Unknown = 2
    }

    // A custom event with named parameters; a name is taken once (a repeated name keeps its first
    // value and Add answers false). The native event is in the first field.
    [StructLayout(LayoutKind.Sequential)]
    public partial class CustomEventData : IDisposable
    {
        internal IntPtr m_Ptr;

        public CustomEventData(string name) { InternalCreate(name); }

        ~CustomEventData() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public bool Add(string key, string value) { return AddString(key, value); }
        public bool Add(string key, bool value) { return AddBool(key, value); }
        public bool Add(string key, char value) { return AddChar(key, value); }
        public bool Add(string key, byte value) { return AddByte(key, value); }
        public bool Add(string key, sbyte value) { return AddSByte(key, value); }
        public bool Add(string key, short value) { return AddInt16(key, value); }
        public bool Add(string key, ushort value) { return AddUInt16(key, value); }
        public bool Add(string key, int value) { return AddInt32(key, value); }
        public bool Add(string key, uint value) { return AddUInt32(key, value); }
        public bool Add(string key, long value) { return AddInt64(key, value); }
        public bool Add(string key, ulong value) { return AddUInt64(key, value); }
        public bool Add(string key, float value) { return AddDouble(key, (double)(decimal)value); }
        public bool Add(string key, double value) { return AddDouble(key, value); }
        public bool Add(string key, decimal value) { return AddDouble(key, (double)value); }

        // Each entry by its value's type; other types by their text. False when any was refused.
        public bool Add(IDictionary<string, object> eventData)
        {
            bool all = true;
            foreach (KeyValuePair<string, object> entry in eventData)
            {
                object v = entry.Value;
                bool added;
                if (v == null) added = AddString(entry.Key, "null");
                else if (v is string) added = AddString(entry.Key, (string)v);
                else if (v is bool) added = AddBool(entry.Key, (bool)v);
                else if (v is char) added = AddChar(entry.Key, (char)v);
                else if (v is byte) added = AddByte(entry.Key, (byte)v);
                else if (v is sbyte) added = AddSByte(entry.Key, (sbyte)v);
                else if (v is short) added = AddInt16(entry.Key, (short)v);
                else if (v is ushort) added = AddUInt16(entry.Key, (ushort)v);
                else if (v is int) added = AddInt32(entry.Key, (int)v);
                else if (v is uint) added = AddUInt32(entry.Key, (uint)v);
                else if (v is long) added = AddInt64(entry.Key, (long)v);
                else if (v is ulong) added = AddUInt64(entry.Key, (ulong)v);
                else if (v is float) added = AddDouble(entry.Key, (double)(decimal)(float)v);
                else if (v is double) added = AddDouble(entry.Key, (double)v);
                else if (v is decimal) added = AddDouble(entry.Key, (double)(decimal)v);
                else added = AddString(entry.Key, v.ToString());
                all &= added;
            }
            return all;
        }
    }

    // The scripts' door to the analytics service: events go out through the game's analytics
    // client within the service's limits. A handler made while the game has no analytics manager
    // answers NotInitialized. The native API object is in the first field.
    [StructLayout(LayoutKind.Sequential)]
    public partial class QorvaAnalyticsHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        public QorvaAnalyticsHandler() { InternalCreate(); }

        ~QorvaAnalyticsHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public AnalyticsResult Transaction(string productId, double amount, string currency, string receiptPurchaseData, string signature)
        {
            return InternalTransaction(productId, amount, currency, receiptPurchaseData, signature);
        }
    }
}
