/*
 * Registers two probe components that record the messages an Animator sends, so that tests can
 * read them back afterwards. RegisterAnimatorTestClasses hooks both into the class system, and
 * their InitializeClass functions then install the message handlers. The handlers write into the
 * probe's own lists and can also act on the sender: through the onIK callback, or by reporting the
 * root motion as applied.
 */
#include "AnimatorTestSupport.h"

#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Physics/Rigidbody.h"
#include "Meshes/Mesh.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"

IMPLEMENT_OBJECT_CLASS(AnimatorMessageProbe, "AnimatorMessageProbe", false, false)
IMPLEMENT_OBJECT_CLASS(AnimatorBodyProbe, "AnimatorBodyProbe", false, false)

void AnimatorMessageProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(
        kClassIDAnimatorMessageProbe, kAnimatorMove, [](void* receiver, int, MessageData&) { ++static_cast<AnimatorMessageProbe*>(receiver)->moves; },
        kMessageParameterNone);
    GameObject::RegisterMessageHandler(
        kClassIDAnimatorMessageProbe, kAnimatorIK,
        [](void* receiver, int, MessageData& data) {
            AnimatorMessageProbe& probe = *static_cast<AnimatorMessageProbe*>(receiver);
            // The layer is recorded before the callback runs, so onIK already finds its own layer
            // at the end of ikLayers.
            probe.ikLayers.push_back(data.intValue);
            if (probe.onIK)
                probe.onIK(data.intValue);
        },
        kMessageParameterInt);
}

void AnimatorBodyProbe::InitializeClass()
{
    GameObject::RegisterMessageHandler(
        kClassIDAnimatorBodyProbe, kAnimatorMoveBuiltin,
        [](void* receiver, int, MessageData& data) {
            AnimatorBodyProbe& probe = *static_cast<AnimatorBodyProbe*>(receiver);
            RootMotionData& motion = *static_cast<RootMotionData*>(data.pointer);
            probe.deltas.push_back(motion.deltaPosition);
            probe.rotations.push_back(motion.targetRotation);
            probe.gravityWeights.push_back(motion.gravityWeight);
            // Set only when the probe is told to handle the motion; otherwise the flag stays as
            // the sender left it, and the probe merely watches.
            if (probe.handle)
                motion.didApply = true;
        },
        kMessageParameterRootMotion);
}

void RegisterAnimatorTestClasses()
{
    RegisterRendererClasses();  // the renderers the culling tests watch
    RegisterMeshClasses();      // the meshes the optimised skinned renderers draw
    RegisterInitializeClassCallback(
        kClassIDAnimatorMessageProbe,
        [] {
            AnimatorMessageProbe::RegisterClassA();
            RegisterTransferRedirects<AnimatorMessageProbe>();
        },
        AnimatorMessageProbe::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kClassIDAnimatorBodyProbe,
        [] {
            AnimatorBodyProbe::RegisterClassA();
            RegisterTransferRedirects<AnimatorBodyProbe>();
        },
        AnimatorBodyProbe::InitializeClass, nullptr, nullptr);
}
