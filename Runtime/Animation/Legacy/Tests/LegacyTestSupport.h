#pragma once
// Helpers of the legacy animation tests: a clock the tests move, hierarchies, clips made of
// linear keys, and a component with a float and a bool field for property curves.
#include "Animation/AnimationClip.h"
#include "Animation/Legacy/Animation.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferBase.h"

#include <initializer_list>
#include <utility>
#include <vector>

struct TestClock
{
    static double& Time()
    {
        static double time = 0.0;
        return time;
    }
    static bool& Fixed()
    {
        static bool fixed = false;
        return fixed;
    }
    static double Now() { return Time(); }
    static bool InFixedStep() { return Fixed(); }
};

enum { kClassIDLegacyTestComponent = 323 };

class LegacyTestComponent : public Qorva::Component
{
    DECLARE_OBJECT_CLASS_ID(LegacyTestComponent, kClassIDLegacyTestComponent, Qorva::Component)
public:
    LegacyTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Super::AwakeFromLoad(mode);
        awakeModes.push_back(int(mode));
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Amount, "m_Amount");
        transfer.Transfer(m_On, "m_On");
        transfer.Align();
    }
    float m_Amount = 0.0f;
    bool m_On = false;
    std::vector<int> awakeModes;
};

void RegisterLegacyTestClasses();

GameObject* MakeNode(const char* name, GameObject* parent = nullptr);
Transform& TransformOf(GameObject& go);
void DestroyNode(GameObject* go);

// Keys (time, value) with slopes of the chords between them (a piecewise linear curve).
typedef std::vector<std::pair<float, Vector3f>> VectorKeys;
AnimationCurveTpl<Vector3f> LinearVectorCurve(const VectorKeys& keys);
AnimationCurve LinearFloatCurve(const std::vector<std::pair<float, float>>& keys);
AnimationCurveTpl<Quaternionf> QuaternionCurveOf(const std::vector<std::pair<float, Quaternionf>>& keys);

// A legacy clip named `name` with one position curve on `path`.
AnimationClip* MakePositionClip(const char* name, const char* path, const VectorKeys& keys, int wrapMode = 0);
// An Animation on `go` with the clips, states built.
Animation* AddAnimation(GameObject& go, std::initializer_list<AnimationClip*> clips);
