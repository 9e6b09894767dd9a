#pragma once
// The managed input records that cross the binding boundary in place.

#include <cstdint>

// QorvaEngine.AccelerationEvent: acceleration x, y, z and the time since the previous event.
struct AccelerationEventRecord
{
    float x, y, z;
    float deltaTime;
};
static_assert(sizeof(AccelerationEventRecord) == 16, "the managed acceleration event is 16 bytes");

// QorvaEngine.LocationInfo, returned by value.
struct LocationInfoRecord
{
    double timestamp;
    float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
    float reserved;
};
static_assert(sizeof(LocationInfoRecord) == 32, "the managed location record is 32 bytes");
