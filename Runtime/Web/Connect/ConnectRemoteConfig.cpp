#include "Web/Connect/ConnectRemoteConfig.h"

#include "Foundation/CommandLine/CommandLine.h"

#include <rapidjson/document.h>

#include <cstdlib>

namespace
{
const rapidjson::SizeType kMaxRetryIntervals = 20;

const rapidjson::Value* FindObject(const rapidjson::Value& parent, const char* name)
{
    auto member = parent.FindMember(name);
    return member != parent.MemberEnd() && member->value.IsObject() ? &member->value : nullptr;
}

void ReadBool(const rapidjson::Value& parent, const char* name, bool& out)
{
    auto member = parent.FindMember(name);
    if (member != parent.MemberEnd() && member->value.IsBool())
        out = member->value.GetBool();
}

void ReadString(const rapidjson::Value& parent, const char* name, QorvaStr& out)
{
    auto member = parent.FindMember(name);
    if (member != parent.MemberEnd() && member->value.IsString())
        out.assign(member->value.GetString(), member->value.GetStringLength());
}

// A number read as an unsigned 32-bit value (a fraction is cut off, a negative one wraps as the
// signed value would).
uint32_t NumberAsUInt(const rapidjson::Value& value)
{
    if (value.IsUint())
        return value.GetUint();
    if (value.IsInt())
        return uint32_t(value.GetInt());
    if (value.IsUint64())
        return uint32_t(value.GetUint64());
    if (value.IsInt64())
        return uint32_t(value.GetInt64());
    const double d = value.GetDouble();
    return d >= 0 && d < 4294967296.0 ? uint32_t(d) : d < 0 && d > -2147483649.0 ? uint32_t(int32_t(d)) : 0u;
}

template<class T>
void ReadNumber(const rapidjson::Value& parent, const char* name, T& out)
{
    auto member = parent.FindMember(name);
    if (member != parent.MemberEnd() && member->value.IsNumber())
        out = T(NumberAsUInt(member->value));
}

// Only an http or https address counts: anything else would send the events nowhere useful.
bool IsWebUrl(const QorvaStr& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }
}  // namespace

ConnectRemoteConfig::ConnectRemoteConfig()
    : eventsUrl(GetDefaultEventsUrl()), configBaseUrl(GetDefaultConfigBaseUrl()), dispatchRetryInSec{1, 2, 30, 60, 120, 300}
{
}

bool ConnectRemoteConfig::Parse(const QorvaStr& text)
{
    if (text.empty())
        return false;
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject())
        return false;
    const rapidjson::Value* connect = FindObject(document, "connect");
    if (connect != nullptr)
    {
        ReadBool(*connect, "enabled", connectEnabled);
        QorvaStr url;
        ReadString(*connect, "events_end_point", url);
        if (IsWebUrl(url))
            eventsUrl = url;
        ReadNumber(*connect, "protocol_version", protocolVersion);
        if (const rapidjson::Value* session = FindObject(*connect, "session"))
        {
            auto retry = session->FindMember("dispatch_retry_in_sec");
            if (retry != session->MemberEnd() && retry->value.IsArray())
            {
                std::vector<int32_t> intervals;
                const rapidjson::SizeType count = retry->value.Size() < kMaxRetryIntervals ? retry->value.Size() : kMaxRetryIntervals;
                for (rapidjson::SizeType i = 0; i < count; ++i)
                    if (retry->value[i].IsNumber())
                        intervals.push_back(int32_t(NumberAsUInt(retry->value[i])));
                if (!intervals.empty())
                    dispatchRetryInSec = intervals;
            }
            if (const rapidjson::Value* grouping = FindObject(*session, "grouping"))
            {
                ReadNumber(*grouping, "max_num_in_group", maxNumInGroup);
                ReadNumber(*grouping, "max_timeout_in_sec", maxTimeoutInSec);
                ReadNumber(*grouping, "max_num_in_queue", maxNumInQueue);
                ReadNumber(*grouping, "max_continuous_request", maxContinuousRequest);
                ReadNumber(*grouping, "max_continuous_request_timeout_in_sec", maxContinuousRequestTimeoutInSec);
                ReadNumber(*grouping, "archived_session_expiry_time_in_sec", archivedSessionExpiryTimeInSec);
            }
        }
    }
    const rapidjson::Value* analytics = FindObject(document, "analytics");
    if (analytics != nullptr)
    {
        ReadBool(*analytics, "enabled", analyticsEnabled);
        if (const rapidjson::Value* events = FindObject(*analytics, "events"))
            if (const rapidjson::Value* custom = FindObject(*events, "custom_event"))
            {
                ReadNumber(*custom, "max_event_per_hour", maxEventPerHour);
                ReadNumber(*custom, "max_num_of_items", maxNumOfItems);
                ReadNumber(*custom, "max_total_items_size", maxTotalItemsSize);
            }
    }
    return connect != nullptr || analytics != nullptr;
}

QorvaStr GetServicesBaseUrl()
{
    QorvaStr base;
    if (HasARGV("services-url"))
        base = GetFirstValueForARGV("services-url");
    else if (const char* environment = getenv("QORVA_SERVICES_URL"))
        base = environment;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

QorvaStr GetDefaultConfigBaseUrl() { return GetServicesBaseUrl(); }

QorvaStr GetDefaultEventsUrl()
{
    const QorvaStr base = GetServicesBaseUrl();
    return base.empty() ? QorvaStr() : base + "/v1/events";
}
