#pragma once
// The HID library's parser calls (HidP_*) and device calls (HidD_*) with Windows semantics.
//
// Preparsed data is our own parse of a device's report descriptor (the HID 1.11 item format). Caps
// and data indices follow the Windows numbering: input, output and feature fields each number their
// data indices from 0 in descriptor order, one index per usage (a usage range gives one per usage of
// the range); a field of 1-bit variable items or an array field is a button caps, any other a value
// caps. A value field whose report count exceeds its usages repeats its last usage and is read from
// its first element. Reports begin with their report id byte (0 when the device numbers no reports).

#include "Platform/Windows/SystemInformation.h"
#include "Platform/Windows/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

typedef unsigned short USHORT;
typedef uint32_t ULONG;
typedef unsigned char BOOLEAN;
typedef unsigned char UCHAR;
typedef int32_t NTSTATUS;

struct HidPreparsedData;
typedef HidPreparsedData* PHIDP_PREPARSED_DATA;

enum HIDP_REPORT_TYPE
{
    HidP_Input = 0,
    HidP_Output = 1,
    HidP_Feature = 2,
};

enum : NTSTATUS
{
    HIDP_STATUS_SUCCESS = 0x00110000,
    HIDP_STATUS_INVALID_REPORT_TYPE = static_cast<NTSTATUS>(0xC0110002),
    HIDP_STATUS_INVALID_REPORT_LENGTH = static_cast<NTSTATUS>(0xC0110003),
    HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001),
    HIDP_STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0110007),
    HIDP_STATUS_REPORT_DOES_NOT_EXIST = static_cast<NTSTATUS>(0xC0110010),
};

struct HIDP_CAPS
{
    USHORT Usage;
    USHORT UsagePage;
    USHORT InputReportByteLength;
    USHORT OutputReportByteLength;
    USHORT FeatureReportByteLength;
    USHORT Reserved[17];
    USHORT NumberLinkCollectionNodes;
    USHORT NumberInputButtonCaps;
    USHORT NumberInputValueCaps;
    USHORT NumberInputDataIndices;
    USHORT NumberOutputButtonCaps;
    USHORT NumberOutputValueCaps;
    USHORT NumberOutputDataIndices;
    USHORT NumberFeatureButtonCaps;
    USHORT NumberFeatureValueCaps;
    USHORT NumberFeatureDataIndices;
};

struct HIDP_RANGE
{
    USHORT UsageMin, UsageMax;
    USHORT StringMin, StringMax;
    USHORT DesignatorMin, DesignatorMax;
    USHORT DataIndexMin, DataIndexMax;
};
struct HIDP_NOT_RANGE
{
    USHORT Usage, Reserved1;
    USHORT StringIndex, Reserved2;
    USHORT DesignatorIndex, Reserved3;
    USHORT DataIndex, Reserved4;
};

struct HIDP_BUTTON_CAPS
{
    USHORT UsagePage;
    UCHAR ReportID;
    BOOLEAN IsAlias;
    USHORT BitField;
    USHORT LinkCollection;
    USHORT LinkUsage;
    USHORT LinkUsagePage;
    BOOLEAN IsRange;
    BOOLEAN IsStringRange;
    BOOLEAN IsDesignatorRange;
    BOOLEAN IsAbsolute;
    ULONG Reserved[10];
    union
    {
        HIDP_RANGE Range;
        HIDP_NOT_RANGE NotRange;
    };
};

struct HIDP_VALUE_CAPS
{
    USHORT UsagePage;
    UCHAR ReportID;
    BOOLEAN IsAlias;
    USHORT BitField;
    USHORT LinkCollection;
    USHORT LinkUsage;
    USHORT LinkUsagePage;
    BOOLEAN IsRange;
    BOOLEAN IsStringRange;
    BOOLEAN IsDesignatorRange;
    BOOLEAN IsAbsolute;
    BOOLEAN HasNull;
    UCHAR Reserved;
    USHORT BitSize;
    USHORT ReportCount;
    USHORT Reserved2[5];
    ULONG UnitsExp;
    ULONG Units;
    LONG LogicalMin, LogicalMax;
    LONG PhysicalMin, PhysicalMax;
    union
    {
        HIDP_RANGE Range;
        HIDP_NOT_RANGE NotRange;
    };
};

struct HIDP_DATA
{
    USHORT DataIndex;
    USHORT Reserved;
    union
    {
        ULONG RawValue;
        BOOLEAN On;
    };
};

// The parse of a report descriptor; null when the descriptor is malformed (an item running past the
// end, a collection never closed or closed twice, a field wider than 32 bits, more than 65,535 data
// indices, a report longer than 65,535 bytes, global pushes deeper than 16). The caller frees it with
// HidD_FreePreparsedData.
PHIDP_PREPARSED_DATA PlatformParseReportDescriptor(const uint8_t* descriptor, size_t size);
// Whether the device's reports begin with a report id (a Report ID item was declared).
bool PlatformReportDescriptorNumbersReports(PHIDP_PREPARSED_DATA data);

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps);
// In: *length is the capacity; out: the count written (or the count there is, with the status
// HIDP_STATUS_BUFFER_TOO_SMALL when the capacity is smaller).
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, USHORT* length, PHIDP_PREPARSED_DATA data);
// The number of data indices of the report type (0 for a bad argument).
ULONG HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data);
// Every value of the report's id and every button that is on, in data-index order. The report must
// be exactly the caps' report length of its type.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* dataList, ULONG* dataLength, PHIDP_PREPARSED_DATA data,
                      const char* report, ULONG reportLength);

// The device calls, on a handle from CreateFileW of a HID device path (WinDeviceFiles.h). Failures
// set the last error: ERROR_INVALID_HANDLE for another handle, ERROR_INVALID_FUNCTION when the node
// has no report descriptor, ERROR_INVALID_PARAMETER when it does not parse.
BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data);
BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);
// The product name in UTF-16 with its terminator; false when it does not fit.
BOOLEAN HidD_GetProductString(HANDLE device, void* buffer, ULONG bufferLength);
void HidD_GetHidGuid(GUID* guid);
