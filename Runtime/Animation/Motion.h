#pragma once
// Motion (class id 207): the abstract base of everything an animator can play. It owns the list of
// users (controllers, animators) that hear when the motion changes or goes away.

#include "GameManagers/UserList.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/EditorExtension.h"

class Motion : public NamedObject
{
    DECLARE_OBJECT_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Motion() override;

    void MainThreadCleanup() override;

    // --- motion operations, in slot order ---
    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links `users` with the motion's user list, so that its messages reach their owner.
    virtual void AddUser(UserList& users) { m_UserList.AddUser(users); }

    // The scripting answers that are always false.
    bool ValidateIfRetargetable(bool) const { return false; }
    bool IsAnimatorMotion() const { return false; }

    UserList& GetUserList() { return m_UserList; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    UserList m_UserList;
};

void RegisterMotionClass();
