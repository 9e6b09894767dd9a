#pragma once
// The connected services' remote configuration: whether the service runs, where events go, the
// upload protocol version, how events are grouped and retried, and the custom-event limits. A
// document only overwrites the members it carries with the right type, so a stored document and a
// downloaded one combine member by member.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>
#include <vector>

struct ConnectRemoteConfig
{
    ConnectRemoteConfig();

    bool connectEnabled = true;
    bool analyticsEnabled = true;
    QorvaStr eventsUrl;
    QorvaStr configBaseUrl;
    int32_t protocolVersion = -1;
    uint32_t maxNumInGroup = 30;
    uint32_t maxTimeoutInSec = 300;
    uint32_t maxNumInQueue = 300;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    std::vector<int32_t> dispatchRetryInSec;
    uint32_t maxEventPerHour = 100;
    uint32_t maxNumOfItems = 10;
    uint32_t maxTotalItemsSize = 500;

    // False for empty or malformed text and for a document with neither "connect" nor "analytics".
    bool Parse(const QorvaStr& text);
};

// The base address of the services ("-services-url <base>", else QORVA_SERVICES_URL), without a
// trailing '/'; empty when neither is given.
QorvaStr GetServicesBaseUrl();
// The default configuration base URL (the base itself) and event URL (base + "/v1/events"); both
// empty without a base.
QorvaStr GetDefaultConfigBaseUrl();
QorvaStr GetDefaultEventsUrl();
