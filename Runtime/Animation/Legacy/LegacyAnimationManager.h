#pragma once
// The scheduler of the legacy Animation components: a frame list (animated after the Update
// behaviours) and a fixed list (animated inside every fixed step). Its Update is the hook of
// both legacy animation player-loop slots.

#include "Objects/BaseClasses/LinkedList.h"

class Animation;

class LegacyAnimationManager
{
public:
    typedef bool (*FixedStepQuery)();

    List<Animation>& GetFrameList() { return m_FrameList; }
    List<Animation>& GetFixedList() { return m_FixedList; }

    // Steps every component of the list the current step calls for, once each, in list order.
    static void Update();
    // Whether a fixed step runs now (the time manager's answer; tests install their own).
    static void SetFixedStepQuery(FixedStepQuery query);

private:
    List<Animation> m_FrameList;
    List<Animation> m_FixedList;
};

// Creates the manager and fills player-loop slots 12 and 25; destroys it (the slots are kept).
void CreateLegacyAnimationManager();
void DestroyLegacyAnimationManager();
LegacyAnimationManager* GetLegacyAnimationManagerPtr();
