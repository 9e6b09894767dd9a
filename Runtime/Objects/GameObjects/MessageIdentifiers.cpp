#include "Objects/GameObjects/MessageIdentifiers.h"

MessageIdentifier kEnterTrigger("OnTriggerEnter", 56, 1);
MessageIdentifier kExitTrigger("OnTriggerExit", 56, 1);
MessageIdentifier kStayTrigger("OnTriggerStay", 56, 1);
MessageIdentifier kEnterContact("OnCollisionEnter", 100004, 1);
MessageIdentifier kExitContact("OnCollisionExit", 100004, 1);
MessageIdentifier kStayContact("OnCollisionStay", 100004, 1);
MessageIdentifier kCollisionEnter2D("OnCollisionEnter2D", 100007, 1);
MessageIdentifier kCollisionExit2D("OnCollisionExit2D", 100007, 1);
MessageIdentifier kCollisionStay2D("OnCollisionStay2D", 100007, 1);
MessageIdentifier kTriggerEnter2D("OnTriggerEnter2D", 53, 1);
MessageIdentifier kTriggerExit2D("OnTriggerExit2D", 53, 1);
MessageIdentifier kTriggerStay2D("OnTriggerStay2D", 53, 1);
MessageIdentifier kJointBreak2D("OnJointBreak2D", 230, 1);
MessageIdentifier kJointBreak("OnJointBreak", 100002, 1);
MessageIdentifier kTransformChanged("OnTransformChanged", 100000, 0);
MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", 0, 1);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", 0, 1);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", 0, 1);
MessageIdentifier kParticleCollisionEvent("OnParticleCollision", 1, 1);
MessageIdentifier kParticleTriggerEvent("OnParticleTrigger", 0, 1);
MessageIdentifier kDidModifyValidity("OnDidModifyMeshValidity", 0, 0);
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete", 43, 0);
MessageIdentifier kDidModifyBounds("OnDidModifyMeshBounds", 0, 0);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", 0, 0);
MessageIdentifier kLayerChanged("OnLayersChanged", 0, 0);
MessageIdentifier kDestroyedComponentNotification("OnDestroyedComponent", 0, 2);
MessageIdentifier kDidAddComponent("OnDidAddComponent", 2, 0);
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", 2, 0);
MessageIdentifier kBecameVisible("OnBecameVisible", 0, 1);
MessageIdentifier kBecameInvisible("OnBecameInvisible", 0, 1);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", 0, 5);
MessageIdentifier kPreCull("OnPreCull", 0, 5);
MessageIdentifier kPostRender("OnPostRender", 0, 5);
MessageIdentifier kPreRender("OnPreRender", 0, 5);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", 100003, 1);
MessageIdentifier kAnimatorMove("OnAnimatorMove", 0, 5);
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", 100006, 0);
MessageIdentifier kAnimatorIK("OnAnimatorIK", 100000, 5);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", 0, 0);
MessageIdentifier kServerInitialized("OnServerInitialized", 100000, 1, "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", 100000, 1, "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", 0, 1);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", 100000, 1, "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", 100000, 1, "NetworkDisconnection");
MessageIdentifier kConnectionAttemptFailed("OnFailedToConnect", 100000, 1, "NetworkConnectionError");
MessageIdentifier kMasterServerConnectionAttemptFailed("OnFailedToConnectToMasterServer", 100000, 1, "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", 100000, 1, "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", 100000, 1, "MasterServerEvent");
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", 100000, 1);
MessageIdentifier kPlayerPause("OnApplicationPause", 100001, 1);
MessageIdentifier kPlayerFocus("OnApplicationFocus", 100001, 1);
MessageIdentifier kPlayerQuit("OnApplicationQuit", 0, 1);
MessageIdentifier kTerrainChanged("OnTerrainChanged", 100000, 1, "TerrainChangedFlags");
MessageIdentifier kDidModifyAnimatorController("OnDidModifyAnimatorController", 0, 0);
MessageIdentifier kDidModifyMotion("OnDidModifyMotion", 0, 0);
MessageIdentifier kDidDeleteMotion("OnDidDeleteMotion", 0, 0);
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", 100005, 4);
MessageIdentifier kDidModifyAvatar("OnDidModifyAvatar", 0, 0);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", 0, 1);
MessageIdentifier kDidModifyAudioMixer("OnDidModifyAudioMixer", 0, 0);
MessageIdentifier kChangeAudioMixerFloat("OnChangeAudioMixerFloat", 100008, 0);
MessageIdentifier kChangeAudioMixerMute("OnChangeAudioMixerMute", 100009, 0);
MessageIdentifier kChangeAudioMixerSolo("OnChangeAudioMixerSolo", 100009, 0);
MessageIdentifier kChangeAudioMixerBypassGroupEffects("OnChangeAudioMixerBypassGroupEffects", 100009, 0);
MessageIdentifier kChangeAudioMixerBypassSingleEffect("OnChangeAudioMixerBypassSingleEffect", 100009, 0);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", 0, 1);
MessageIdentifier kMovieEvent("OnMovieEvent", 100000, 1);
MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", 0, 1);
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", 0, 1);
MessageIdentifier kDidDeleteBillboard("OnDidDeleteBillboard", 226, 0);
MessageIdentifier kDidModifyBillboardBounds("OnDidModifyBillboardBounds", 226, 0);
MessageIdentifier kSetPolygon2D("OnSetPolygon2D", 100010, 0);

namespace
{
MessageIdentifier* const kBuiltinMessages[kBuiltinMessageCount] = {
    &kEnterTrigger,
    &kExitTrigger,
    &kStayTrigger,
    &kEnterContact,
    &kExitContact,
    &kStayContact,
    &kCollisionEnter2D,
    &kCollisionExit2D,
    &kCollisionStay2D,
    &kTriggerEnter2D,
    &kTriggerExit2D,
    &kTriggerStay2D,
    &kJointBreak2D,
    &kJointBreak,
    &kTransformChanged,
    &kBeforeTransformParentChanged,
    &kTransformParentChanged,
    &kTransformChildrenChanged,
    &kParticleCollisionEvent,
    &kParticleTriggerEvent,
    &kDidModifyValidity,
    &kDidDeleteMesh,
    &kDidModifyBounds,
    &kDidModifyMesh,
    &kLayerChanged,
    &kDestroyedComponentNotification,
    &kDidAddComponent,
    &kDidRemoveComponent,
    &kBecameVisible,
    &kBecameInvisible,
    &kOnWillRenderObject,
    &kPreCull,
    &kPostRender,
    &kPreRender,
    &kControllerColliderHit,
    &kAnimatorMove,
    &kAnimatorMoveBuiltin,
    &kAnimatorIK,
    &kForceRecreateCollider,
    &kServerInitialized,
    &kPlayerConnected,
    &kConnectedToServer,
    &kPlayerDisconnected,
    &kDisconnectedFromServer,
    &kConnectionAttemptFailed,
    &kMasterServerConnectionAttemptFailed,
    &kDisconnectedFromMasterServer,
    &kMasterServerEvent,
    &kLevelWasLoaded,
    &kPlayerPause,
    &kPlayerFocus,
    &kPlayerQuit,
    &kTerrainChanged,
    &kDidModifyAnimatorController,
    &kDidModifyMotion,
    &kDidDeleteMotion,
    &kDidVelocityChange,
    &kDidModifyAvatar,
    &kOnRectTransformRemoved,
    &kDidModifyAudioMixer,
    &kChangeAudioMixerFloat,
    &kChangeAudioMixerMute,
    &kChangeAudioMixerSolo,
    &kChangeAudioMixerBypassGroupEffects,
    &kChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange,
    &kMovieEvent,
    &kCanvasGroupChanged,
    &kCanvasHierarchyChanged,
    &kDidDeleteBillboard,
    &kDidModifyBillboardBounds,
    &kSetPolygon2D,
};
}

MessageIdentifier* const* GetBuiltinMessageIdentifiers()
{
    return kBuiltinMessages;
}
