// libFuzzer target over the stored animator controller: the input is read into a new controller by
// one of its readers (length % 3: 0 the native streamed reader, 1 the byte-swapping one, 2 the
// tolerant reader through the controller's own type tree); then awake checks the constant (a
// damaged one is dropped), a controller playable binds it and runs a few frames with its queries,
// and the controller is written back; everything is destroyed after each input.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorControllerPlayable.h"
#include "Animation/Director/DirectorManager.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <cstddef>
#include <cstdint>

namespace
{
bool Quiet(LogType, const char*, va_list) { return true; }

bool StartUp()
{
    StartObjectFuzzing({.classes = {&RegisterAnimationClasses}, .beforeClassInitialize = {&StartAnimationServices}});
    DirectorManager::Create();
    AddLogSink(&Quiet);
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    AnimatorController* controller = NewObject<AnimatorController>();
    FuzzReadObject(*controller, bytes, size);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    AnimatorControllerPlayable* playable = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
    playable->SetController(controller);
    float sum = 0.0f;
    for (int frame = 0; frame < 4; ++frame)
    {
        playable->UpdateStateMachines(0.3f);
        for (int layer = 0; layer < playable->GetLayerCount() && layer < 4; ++layer)
        {
            AnimatorStateInfo info;
            playable->GetStateInfo(layer, kCurrentStateInfo, info);
            sum += info.m_NormalizedTime + playable->GetLayerWeight(layer);
            playable->CrossFade(layer, uint32_t(info.m_NameID), 0.0f, 0.25f);
        }
    }
    volatile float sink = sum;
    (void)sink;
    FuzzWriteObject(*controller);
    GetDirectorManager().DestroyPlayable(playable);
    GetDirectorManager().FreeDeadPlayables();
    DestroySingleObject(controller);
    return 0;
}
