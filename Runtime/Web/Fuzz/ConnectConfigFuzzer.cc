// libFuzzer target over the connected services' stored and downloaded JSON: the input is parsed
// as a remote configuration document (twice, over the same record, as a stored and a downloaded
// document combine) and read as the client's stored values. The retry list must stay between one
// and twenty entries; values written and read again must come back equal.
// scripts/fuzz.sh connect_config.
#include "Web/Cloud/CloudEventEnvelope.h"
#include "Web/Connect/CloudServiceValues.h"
#include "Web/Connect/ConnectRemoteConfig.h"

#include <cstdint>
#include <cstddef>

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QorvaStr text(reinterpret_cast<const char*>(data), size);
    ConnectRemoteConfig config;
    config.Parse(text);
    config.Parse(text);
    Check(!config.dispatchRetryInSec.empty() && config.dispatchRetryInSec.size() <= 20);

    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return 0;
    AnalyticsValues values;
    values.Read(document);
    rapidjson::Document written;
    written.SetObject();
    JsonObjectWriter out(written, written.GetAllocator());
    values.Write(out);
    AnalyticsValues again;
    again.Read(written);
    Check(again.configEtag == values.configEtag && again.appInfoHash == values.appInfoHash && again.appInstalled == values.appInstalled &&
          again.customEventTime == values.customEventTime && again.customEventCount == values.customEventCount);
    return 0;
}
