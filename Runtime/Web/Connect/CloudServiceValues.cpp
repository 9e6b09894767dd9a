#include "Web/Connect/CloudServiceValues.h"

#include "Web/Cloud/CloudEventEnvelope.h"

namespace
{
template<class T>
void ReadMember(const rapidjson::Value& object, const char* name, T& out);
template<>
void ReadMember(const rapidjson::Value& object, const char* name, QorvaStr& out)
{
    auto member = object.FindMember(name);
    if (member != object.MemberEnd() && member->value.IsString())
        out.assign(member->value.GetString(), member->value.GetStringLength());
}
template<>
void ReadMember(const rapidjson::Value& object, const char* name, uint32_t& out)
{
    auto member = object.FindMember(name);
    if (member != object.MemberEnd() && member->value.IsUint())
        out = member->value.GetUint();
}
template<>
void ReadMember(const rapidjson::Value& object, const char* name, uint64_t& out)
{
    auto member = object.FindMember(name);
    if (member != object.MemberEnd() && member->value.IsUint64())
        out = member->value.GetUint64();
}
template<>
void ReadMember(const rapidjson::Value& object, const char* name, bool& out)
{
    auto member = object.FindMember(name);
    if (member != object.MemberEnd() && member->value.IsBool())
        out = member->value.GetBool();
}
}  // namespace

void CloudServiceValues::Write(JsonObjectWriter& out) const
{
    out.SetString("config_etag", configEtag.c_str());
    out.SetUInt("app_info_hash", appInfoHash);
    out.SetBool("app_installed", appInstalled);
}

void CloudServiceValues::Read(const rapidjson::Value& object)
{
    ReadMember(object, "config_etag", configEtag);
    ReadMember(object, "app_info_hash", appInfoHash);
    ReadMember(object, "app_installed", appInstalled);
}

void AnalyticsValues::Write(JsonObjectWriter& out) const
{
    CloudServiceValues::Write(out);
    out.SetUInt64("custom_event_time", customEventTime);
    out.SetUInt("custom_event_count", customEventCount);
}

void AnalyticsValues::Read(const rapidjson::Value& object)
{
    CloudServiceValues::Read(object);
    ReadMember(object, "custom_event_time", customEventTime);
    ReadMember(object, "custom_event_count", customEventCount);
}
