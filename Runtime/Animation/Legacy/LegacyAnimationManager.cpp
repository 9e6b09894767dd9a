#include "Animation/Legacy/LegacyAnimationManager.h"

#include "Animation/Legacy/Animation.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Input/TimeManager.h"

namespace
{
LegacyAnimationManager* gManager = nullptr;

bool TimeManagerInFixedStep()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr && time->IsUsingFixedTimeStep();
}
LegacyAnimationManager::FixedStepQuery gFixedStepQuery = TimeManagerInFixedStep;
}  // namespace

void LegacyAnimationManager::SetFixedStepQuery(FixedStepQuery query)
{
    gFixedStepQuery = query != nullptr ? query : TimeManagerInFixedStep;
}

void LegacyAnimationManager::Update()
{
    LegacyAnimationManager* manager = gManager;
    // Nothing to animate (a game without Animation components, or none enabled): the clock and the
    // time manager behind it are not read, so a game without a time manager runs too.
    if (manager == nullptr || (manager->m_FixedList.empty() && manager->m_FrameList.empty()))
        return;
    List<Animation>& list = gFixedStepQuery() ? manager->m_FixedList : manager->m_FrameList;
    if (list.empty())
        return;
    const double time = AnimationState::GetClockTime();
    // Each node goes back to the real list before its component runs: one that leaves meanwhile is
    // not visited, one that joins is first visited at the next step.
    List<Animation> pending;
    pending.Append(list);
    while (!pending.empty())
    {
        ListNode<Animation>* node = pending.First();
        list.push_back(*node);
        node->GetData()->UpdateAnimation(time);
    }
}

void CreateLegacyAnimationManager()
{
    if (gManager == nullptr)
        gManager = QORVA_NEW_ALIGNED(LegacyAnimationManager, kMemAnimation, 16)();
    gPlayerLoopCallbacks.legacyAnimationFixed = LegacyAnimationManager::Update;
    gPlayerLoopCallbacks.legacyAnimation = LegacyAnimationManager::Update;
}

void DestroyLegacyAnimationManager()
{
    if (gManager == nullptr)
        return;
    gManager->GetFrameList().Clear();
    gManager->GetFixedList().Clear();
    QORVA_DELETE(gManager, kMemAnimation);
    gManager = nullptr;
}

LegacyAnimationManager* GetLegacyAnimationManagerPtr() { return gManager; }
