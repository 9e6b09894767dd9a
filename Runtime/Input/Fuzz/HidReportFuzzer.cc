// libFuzzer target over the HID report-descriptor parser and the report decoding behind HidP_*.
// Input: a 16-bit little-endian descriptor length, the descriptor, then report bytes. A descriptor
// either parses or is refused; a parse must answer its caps consistently, and every report (of the
// declared length, or of any other) must decode within the data indices it declared.
#include "Platform/Windows/WinHid.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void CheckReports(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA parsed, USHORT reportLength, const uint8_t* data, size_t size)
{
    const ULONG indices = HidP_MaxDataListLength(type, parsed);
    std::vector<HIDP_DATA> list(indices + 1);
    // The rest of the input as reports of the declared length (the last one padded with zeros),
    // then once at its own length, which must be refused unless it happens to be the declared one.
    std::vector<char> report(reportLength > 0 ? reportLength : 1);
    for (size_t at = 0; at < size || at == 0; at += report.size())
    {
        std::memset(report.data(), 0, report.size());
        if (at < size)
            std::memcpy(report.data(), data + at, std::min(report.size(), size - at));
        ULONG count = static_cast<ULONG>(list.size());
        const NTSTATUS status = HidP_GetData(type, list.data(), &count, parsed, report.data(), reportLength);
        if (status == HIDP_STATUS_SUCCESS)
        {
            if (count > list.size())
                abort();
            for (ULONG i = 0; i < count; ++i)
                if (list[i].DataIndex >= indices || (i > 0 && list[i].DataIndex < list[i - 1].DataIndex))
                    abort();
        }
        else if (status == HIDP_STATUS_BUFFER_TOO_SMALL)
        {
            // Arrays may name one usage in several elements: more items than indices is possible.
            std::vector<HIDP_DATA> larger(count);
            ULONG again = count;
            if (HidP_GetData(type, larger.data(), &again, parsed, report.data(), reportLength) != HIDP_STATUS_SUCCESS ||
                again != count)
                abort();
        }
        if (at >= size)
            break;
    }
    ULONG count = static_cast<ULONG>(list.size());
    const NTSTATUS status = HidP_GetData(type, list.data(), &count, parsed, reinterpret_cast<const char*>(data),
                                         static_cast<ULONG>(size));
    if (size != reportLength && status != HIDP_STATUS_INVALID_REPORT_LENGTH)
        abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t length = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const uint8_t* descriptor = data + 2;
    PHIDP_PREPARSED_DATA parsed = PlatformParseReportDescriptor(descriptor, length);
    if (parsed == nullptr)
        return 0;
    (void)PlatformReportDescriptorNumbersReports(parsed);
    HIDP_CAPS caps;
    if (HidP_GetCaps(parsed, &caps) != HIDP_STATUS_SUCCESS)
        abort();
    const USHORT reportLengths[3] = {caps.InputReportByteLength, caps.OutputReportByteLength, caps.FeatureReportByteLength};
    const USHORT buttonCounts[3] = {caps.NumberInputButtonCaps, caps.NumberOutputButtonCaps, caps.NumberFeatureButtonCaps};
    const USHORT valueCounts[3] = {caps.NumberInputValueCaps, caps.NumberOutputValueCaps, caps.NumberFeatureValueCaps};
    const USHORT indexCounts[3] = {caps.NumberInputDataIndices, caps.NumberOutputDataIndices, caps.NumberFeatureDataIndices};
    for (int t = HidP_Input; t <= HidP_Feature; ++t)
    {
        const HIDP_REPORT_TYPE type = static_cast<HIDP_REPORT_TYPE>(t);
        if (HidP_MaxDataListLength(type, parsed) != indexCounts[t])
            abort();
        USHORT buttons = 0, values = 0;
        if (HidP_GetButtonCaps(type, nullptr, &buttons, parsed) != HIDP_STATUS_BUFFER_TOO_SMALL && buttons != 0)
            abort();
        if (HidP_GetValueCaps(type, nullptr, &values, parsed) != HIDP_STATUS_BUFFER_TOO_SMALL && values != 0)
            abort();
        if (buttons != buttonCounts[t] || values != valueCounts[t])
            abort();
        std::vector<HIDP_BUTTON_CAPS> buttonCaps(buttons + 1u);
        std::vector<HIDP_VALUE_CAPS> valueCaps(values + 1u);
        USHORT got = static_cast<USHORT>(buttonCaps.size());
        if (HidP_GetButtonCaps(type, buttonCaps.data(), &got, parsed) != HIDP_STATUS_SUCCESS || got != buttons)
            abort();
        got = static_cast<USHORT>(valueCaps.size());
        if (HidP_GetValueCaps(type, valueCaps.data(), &got, parsed) != HIDP_STATUS_SUCCESS || got != values)
            abort();
        // Every caps' data indices lie within the type's indices.
        for (USHORT i = 0; i < buttons; ++i)
        {
            const HIDP_BUTTON_CAPS& c = buttonCaps[i];
            const USHORT high = c.IsRange ? c.Range.DataIndexMax : c.NotRange.DataIndex;
            const USHORT low = c.IsRange ? c.Range.DataIndexMin : c.NotRange.DataIndex;
            if (low > high || high >= indexCounts[t])
                abort();
        }
        for (USHORT i = 0; i < values; ++i)
        {
            const HIDP_VALUE_CAPS& c = valueCaps[i];
            const USHORT high = c.IsRange ? c.Range.DataIndexMax : c.NotRange.DataIndex;
            const USHORT low = c.IsRange ? c.Range.DataIndexMin : c.NotRange.DataIndex;
            if (low > high || high >= indexCounts[t] || c.BitSize > 32)
                abort();
        }
        if (reportLengths[t] > 0)
            CheckReports(type, parsed, reportLengths[t], descriptor + length, size - 2 - length);
    }
    HidD_FreePreparsedData(parsed);
    return 0;
}
