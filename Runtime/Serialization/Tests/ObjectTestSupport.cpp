/*
 * Registers the four test classes with the object system and keeps the one awake log that
 * RecordAwake fills. A mutex guards the log, because objects are loaded on worker threads as well
 * as on the test's own.
 */
#include "ObjectTestSupport.h"

#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(SerializeTestObject, "SerializeTestObject", false, false)
IMPLEMENT_OBJECT_CLASS(SerializeTestComponent, "SerializeTestComponent", false, false)
IMPLEMENT_OBJECT_CLASS(SerializeTestScript, "SerializeTestScript", false, false)
IMPLEMENT_OBJECT_CLASS(SerializeTestBehaviour, "SerializeTestBehaviour", false, false)

bool SerializeTestObject::s_DereferenceWhileReading = false;

namespace
{
std::mutex gRecordsMutex;
std::vector<AwakeRecord> gRecords;
}

void RecordAwake(Object& object, int mode)
{
    std::lock_guard<std::mutex> lock(gRecordsMutex);
    gRecords.push_back(AwakeRecord{object.GetInstanceID(), object.GetClassID(), mode, std::this_thread::get_id()});
}

std::vector<AwakeRecord> TakeAwakeRecords()
{
    std::lock_guard<std::mutex> lock(gRecordsMutex);
    // Swapping empties the shared log, so the next call returns only what was recorded since.
    std::vector<AwakeRecord> records;
    records.swap(gRecords);
    return records;
}

void DestroyObjects(const std::vector<int>& instanceIDs)
{
    for (int id : instanceIDs)
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
}
