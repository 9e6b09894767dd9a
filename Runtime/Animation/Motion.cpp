/*
 * Registers the Motion class at most once and empties a motion's user list both in main-thread
 * cleanup and in the destructor.
 */
#include "Animation/Motion.h"

#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(Motion, "Motion", true, false)

Motion::Motion(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this) {}

Motion::~Motion() { m_UserList.Clear(); }

void Motion::MainThreadCleanup()
{
    m_UserList.Clear();
    Super::MainThreadCleanup();
}

void RegisterMotionClass()
{
    if (Object::ClassIDToRTTI(kClassIDMotion) == nullptr)
        Motion::RegisterClassA();
}
