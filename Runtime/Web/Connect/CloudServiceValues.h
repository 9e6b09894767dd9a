#pragma once
// What a connected-service client keeps across runs.

#include "Foundation/Strings/QorvaString.h"

#include <rapidjson/document.h>

#include <cstdint>

class JsonObjectWriter;

// The values kept across runs, as one JSON object.
struct CloudServiceValues
{
    virtual ~CloudServiceValues() {}
    QorvaStr configEtag;
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
    virtual void Write(JsonObjectWriter& out) const;
    // Takes each member present with the right type.
    virtual void Read(const rapidjson::Value& object);
};

struct AnalyticsValues : CloudServiceValues
{
    uint64_t customEventTime = 0;
    uint32_t customEventCount = 0;
    void Write(JsonObjectWriter& out) const override;
    void Read(const rapidjson::Value& object) override;
};
