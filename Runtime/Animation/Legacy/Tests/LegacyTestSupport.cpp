/*
 * Builds and tears down the hierarchies, curves, clips and Animation components that the tests
 * work on. MakeNode gives a game object its Transform before parenting and activating it, and
 * DestroyNode takes such a tree apart from the leaves up. The curve helpers turn key lists into
 * curves with explicit slopes; MakePositionClip wraps one of them in a legacy clip, and
 * AddAnimation puts clips on a component.
 */
#include "LegacyTestSupport.h"

#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(LegacyTestComponent, "LegacyTestComponent", false, false)

void RegisterLegacyTestClasses()
{
    RegisterInitializeClassCallback(
        kClassIDLegacyTestComponent,
        [] {
            LegacyTestComponent::RegisterClassA();
            RegisterTransferRedirects<LegacyTestComponent>();
        },
        nullptr, nullptr, nullptr);
}

GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    Transform* transform = NewObject<Transform>();
    // The Transform has to be attached before the node can serve as a parent, because TransformOf
    // finds it through the game object's components.
    go->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(&TransformOf(*parent));
    go->Activate();
    return go;
}

Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.QueryComponentImplementation(kClassIDTransform)); }

void DestroyNode(GameObject* go)
{
    Transform& transform = TransformOf(*go);
    // The child count is read again on each pass, so the loop ends only because a destroyed child
    // leaves this list.
    while (transform.GetChildrenCount() > 0)
        DestroyNode(transform.GetChild(transform.GetChildrenCount() - 1).GetGameObjectPtr());
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    // Walking from the last index down keeps the indexes still to visit valid while components are
    // removed. Each one is detached before it is destroyed, so the game object never lists a dead
    // component.
    for (int i = go->GetComponentCount(); i-- > 0;)
    {
        Qorva::Component* component = go->GetComponentPtrAtIndex(i);
        GameObject::RemoveComponentFromGameObjectInternal(*component);
        DestroySingleObject(component);
    }
    DestroySingleObject(go);
}

AnimationCurveTpl<Vector3f> LinearVectorCurve(const VectorKeys& keys)
{
    AnimationCurveTpl<Vector3f> curve;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // The outer slopes of the first and last key stay zero. Keys (0, 0) and (2, 4) give a
        // slope of 2 between them. Neighbouring keys need different times, since the slope divides
        // by their difference.
        Vector3f in(0, 0, 0), out(0, 0, 0);
        if (i > 0)
            in = (keys[i].second - keys[i - 1].second) / (keys[i].first - keys[i - 1].first);
        if (i + 1 < keys.size())
            out = (keys[i + 1].second - keys[i].second) / (keys[i + 1].first - keys[i].first);
        curve.AddKey(KeyframeTpl<Vector3f>(keys[i].first, keys[i].second, in, out));
    }
    return curve;
}

AnimationCurve LinearFloatCurve(const std::vector<std::pair<float, float>>& keys)
{
    AnimationCurve curve;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        float in = 0, out = 0;
        if (i > 0)
            in = (keys[i].second - keys[i - 1].second) / (keys[i].first - keys[i - 1].first);
        if (i + 1 < keys.size())
            out = (keys[i + 1].second - keys[i].second) / (keys[i + 1].first - keys[i].first);
        curve.AddKey(KeyframeTpl<float>(keys[i].first, keys[i].second, in, out));
    }
    return curve;
}

AnimationCurveTpl<Quaternionf> QuaternionCurveOf(const std::vector<std::pair<float, Quaternionf>>& keys)
{
    AnimationCurveTpl<Quaternionf> curve;
    for (const auto& key : keys)
        curve.AddKey(KeyframeTpl<Quaternionf>(key.first, key.second, Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    return curve;
}

AnimationClip* MakePositionClip(const char* name, const char* path, const VectorKeys& keys, int wrapMode)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetSampleRate(30.0f);
    clip->SetWrapMode(wrapMode);
    Vector3Curve record;
    record.path = path;
    record.curve = LinearVectorCurve(keys);
    clip->GetPositionCurves().push_back(record);
    clip->NotifyModified();
    return clip;
}

Animation* AddAnimation(GameObject& go, std::initializer_list<AnimationClip*> clips)
{
    Animation* animation = NewObject<Animation>();
    go.AddComponentInternal(animation);
    for (AnimationClip* clip : clips)
        animation->GetClips().push_back(PPtr<AnimationClip>(clip));
    // The states are built from the clip list, so this comes after the list is filled.
    animation->BuildAnimationStates();
    return animation;
}
