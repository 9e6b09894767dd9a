#pragma once
// Helpers of the Animator tests: a component that receives the Animator's messages (OnAnimatorMove,
// the built-in root motion a physics body would take, OnAnimatorIK) and records them, and a
// playable that adds a fixed root motion per evaluation to what its inputs give.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/Director/DirectorManager.h"
#include "AnimationTestSupport.h"
#include "BindingTestSupport.h"
#include "ClipSetTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>
#include "Animation/Evaluation/EvaluationRecords.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/GameObject.h"

#include <functional>
#include <vector>

enum { kClassIDAnimatorMessageProbe = 330 };

class AnimatorMessageProbe : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(AnimatorMessageProbe, kClassIDAnimatorMessageProbe, Qorva::Component)
public:
    AnimatorMessageProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    static void InitializeClass();

    int moves = 0;
    std::vector<int> ikLayers;
    std::function<void(int layer)> onIK;  // called from OnAnimatorIK
};

// A second probe class that answers only the built-in root motion (a body, no script).
enum { kClassIDAnimatorBodyProbe = 331 };

class AnimatorBodyProbe : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(AnimatorBodyProbe, kClassIDAnimatorBodyProbe, Qorva::Component)
public:
    AnimatorBodyProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    static void InitializeClass();

    std::vector<Vector3f> deltas;
    std::vector<Quaternionf> rotations;
    std::vector<float> gravityWeights;
    bool handle = false;
};

void RegisterAnimatorTestClasses();

// Evaluates its inputs, then sets the motion of the evaluation: `displacement` and the rotation
// vector `turn` over the evaluation's time step.
class MotionSourcePlayable : public AnimationPlayable
{
public:
    MotionSourcePlayable() : AnimationPlayable(nullptr) {}
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationOutputSlot& slot) override
    {
        AnimationPlayable::Evaluate(constant, input, slot);
        if (MotionOutput* motion = slot.output->motion)
        {
            motion->m_Velocity = float4{displacement.x, displacement.y, displacement.z, 0.0f};
            motion->m_AngularVelocity = float4{turn.x, turn.y, turn.z, 0.0f};
        }
    }
    Vector3f displacement = Vector3f(0, 0, 0);
    Vector3f turn = Vector3f(0, 0, 0);
};

inline uint32_t ParameterId(const char* text) { return ComputeStringCRC32(text); }

struct Clock
{
    static float& Delta()
    {
        static float d = 0.1f;
        return d;
    }
    // The unscaled step; below 0 the scaled one.
    static float& Unscaled()
    {
        static float u = -1.0f;
        return u;
    }
    static DirectorTimeSource Source()
    {
        return DirectorTimeSource{[] { return Delta(); }, [] { return double(Unscaled() >= 0.0f ? Unscaled() : Delta()); },
                                  [] { return 0.02f; }, [] { return Delta() == 0.0f ? 0.0f : 1.0f; }};
    }
};

// The demo controller (Idle -> Move at exit time 0.75 over 0.25; Move -> Idle on "Go") with two
// clips holding one constant local position of "Cube" each: Idle (1, 2, 3), Move (5, 6, 7).
class AnimatorOnCube : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        GetDirectorManager().SetTimeSource(Clock::Source());
        Clock::Delta() = 0.1f;
        ReadObject(*controller, ReadTestFile(AnimationTestData("Controllers/demo_controller.le.bin")), Backend::kStreamed);
        ClipDescription still, moving;
        still.constants = {1, 2, 3};
        moving.constants = {5, 6, 7};
        still.bindings = moving.bindings = {Binding(ParameterId("Cube"), kTransformPosition, 4)};
        FillRuntimeClip(*idle, still);
        FillRuntimeClip(*move, moving);
        controller->GetClips().clear();
        controller->GetClips().push_back(PPtr<AnimationClip>(idle.get()));
        controller->GetClips().push_back(PPtr<AnimationClip>(move.get()));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        mover = MakeNode("Mover", nullptr);
        cube = MakeNode("Cube", mover);
        mover->Activate();
        animator = NewObject<Animator>();
        GameObject::AddComponentInternal(*mover, animator);
    }
    void TearDown() override
    {
        DestroyNode(mover);
        GetDirectorManager().FreeDeadPlayables();
        GetDirectorManager().DrainRemovals();
        DirectorManager::Destroy();
    }
    void UseController()
    {
        animator->SetRuntimeAnimatorController(controller.get());
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        animator->AddToManager();
    }
    // One frame as the player loop runs it: graph clocks, stage 3 (preparation and update pass),
    // stage 4 (evaluate pass).
    void Frame()
    {
        DirectorManager& director = GetDirectorManager();
        director.PrepareFrame();
        director.RunStage(3);
        director.RunStage(4);
    }
    Vector3f CubePosition() { return cube->QueryComponentTransform()->GetLocalPosition(); }

    ScopedObject<AnimationClip> idle, move;
    ScopedObject<AnimatorController> controller;
    GameObject* mover = nullptr;
    GameObject* cube = nullptr;
    Animator* animator = nullptr;
};
