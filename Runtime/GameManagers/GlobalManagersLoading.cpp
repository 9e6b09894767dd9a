/*
 * Loads settings objects from one serialized file into the manager context, driven by a table of
 * local id, class and slot. The class registry and the file are checked against the table before
 * the first object is created, so a failed check leaves the current managers untouched. After
 * that, each object present is created, read, checked, awoken and installed in turn.
 */
#include "GameManagers/GlobalManagersLoading.h"

#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "Serialization/SerializedFile.h"

namespace
{
// A missing object is an error only where required is set: a file without id 11 still loads, one
// without id 1 does not.
struct SettingsSlot
{
    int64_t localID;
    int classID;
    int slot;
    bool required;
};

const SettingsSlot kSettingsSlots[] = {
    {1, kClassIDPlayerSettings, kPlayerSettings, true},
    {11, kClassIDBuildSettings, kBuildSettings, false},
};
}

QorvaStr LoadGlobalSettingsFromFile(const char* path)
{
    for (const SettingsSlot& entry : kSettingsSlots)
        if (Object::ClassIDToRTTI(entry.classID) == NULL)
            return Format("Class %d is not registered; cannot read '%s'", entry.classID, path);

    SerializedFile* file = QORVA_NEW(SerializedFile, kMemSerialization)();
    if (file->InitializeRead(path, NULL, 7168, 0, 0, -1) != kSerializedFileReady)
    {
        file->Release();
        return Format("Failed to read global game managers '%s'", path);
    }
    QorvaStr error;
    for (const SettingsSlot& entry : kSettingsSlots)
    {
        if (!file->IsAvailable(entry.localID))
        {
            if (entry.required)
                error = Format("'%s' holds no %s", path, Object::ClassIDToString(entry.classID));
            continue;
        }
        if (file->GetClassID(entry.localID) != entry.classID)
        {
            error = Format("'%s': object %d is of class %d, expected %s", path, (int)entry.localID,
                           file->GetClassID(entry.localID), Object::ClassIDToString(entry.classID));
            break;
        }
    }
    if (!error.empty())
    {
        file->Release();
        return error;
    }
    for (const SettingsSlot& entry : kSettingsSlots)
    {
        if (!file->IsAvailable(entry.localID))
            continue;
        Object* object = Object::Produce(entry.classID, 0, kMemManager, kCreateObjectDefault);
        if (object == NULL)
            continue;
        file->ReadObject(entry.localID, false, true, NULL, NULL, *object);
        object->CheckConsistency();
        object->AwakeFromLoad(kDidLoadThreaded);
        // The old manager is destroyed only after its successor has been read and awoken, and the
        // slot is overwritten straight away so that it does not keep the dead pointer. A previous
        // manager with instance id 0 is replaced but not destroyed.
        Object* previous = GetManagerFromContext(entry.slot);
        if (previous != NULL && previous->GetInstanceID() != 0)
            DestroySingleObject(previous);
        SetManagerInContext(entry.slot, object);
    }
    file->Release();
    return QorvaStr();
}
