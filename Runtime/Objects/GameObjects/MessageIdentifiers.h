#pragma once
// Messages to game objects: identifiers, payloads and the 72 built-in messages.

#include <cstdint>

struct MonoObject;

// Payload type codes besides class ids.
enum MessageParameterType
{
    kMessageParameterNone = 0,
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterScriptObject = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVelocity = 100005,
    kMessageParameterRootMotion = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloat = 100008,
    kMessageParameterAudioMixerBool = 100009,
    kMessageParameterPolygon2D = 100010
};

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        kSendToScripts = 1,       // also delivered to all-messages handlers (script components)
        kDontSendToScripts = 0,
        kUseNotificationManager = 2,  // takes no index; not dispatched through the tables
        kDontSendToDisabled = 4   // disabled script components do not receive it
    };

    const char* messageName;
    const char* scriptParamName;
    int32_t messageID;  // -1 until InitializeMessageIdentifiers
    int32_t parameterClassId;
    uint32_t options;

    MessageIdentifier(const char* name, int parameterType, uint32_t opts, const char* scriptParam = 0)
        : messageName(name), scriptParamName(scriptParam), messageID(-1), parameterClassId(parameterType), options(opts)
    {
    }
};

struct MessageData
{
    int32_t type;
    union
    {
        int64_t data;
        int32_t intValue;
        bool boolValue;
        float floatValue;
        void* pointer;
    };
    MonoObject* scriptObject;

    MessageData() : type(0), data(0), scriptObject(0) {}
    static MessageData Int(int v) { MessageData m; m.type = kMessageParameterInt; m.intValue = v; return m; }
    static MessageData Bool(bool v) { MessageData m; m.type = kMessageParameterBool; m.boolValue = v; return m; }
    static MessageData Pointer(int classID, void* p) { MessageData m; m.type = classID; m.pointer = p; return m; }
};

extern MessageIdentifier kEnterTrigger;
extern MessageIdentifier kExitTrigger;
extern MessageIdentifier kStayTrigger;
extern MessageIdentifier kEnterContact;
extern MessageIdentifier kExitContact;
extern MessageIdentifier kStayContact;
extern MessageIdentifier kCollisionEnter2D;
extern MessageIdentifier kCollisionExit2D;
extern MessageIdentifier kCollisionStay2D;
extern MessageIdentifier kTriggerEnter2D;
extern MessageIdentifier kTriggerExit2D;
extern MessageIdentifier kTriggerStay2D;
extern MessageIdentifier kJointBreak2D;
extern MessageIdentifier kJointBreak;
extern MessageIdentifier kTransformChanged;
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;
extern MessageIdentifier kParticleCollisionEvent;
extern MessageIdentifier kParticleTriggerEvent;
extern MessageIdentifier kDidModifyValidity;
extern MessageIdentifier kDidDeleteMesh;
extern MessageIdentifier kDidModifyBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kLayerChanged;
extern MessageIdentifier kDestroyedComponentNotification;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kDidRemoveComponent;
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPostRender;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kAnimatorMove;
extern MessageIdentifier kAnimatorMoveBuiltin;
extern MessageIdentifier kAnimatorIK;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kServerInitialized;
extern MessageIdentifier kPlayerConnected;
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;
extern MessageIdentifier kDisconnectedFromServer;
extern MessageIdentifier kConnectionAttemptFailed;
extern MessageIdentifier kMasterServerConnectionAttemptFailed;
extern MessageIdentifier kDisconnectedFromMasterServer;
extern MessageIdentifier kMasterServerEvent;
extern MessageIdentifier kLevelWasLoaded;
extern MessageIdentifier kPlayerPause;
extern MessageIdentifier kPlayerFocus;
extern MessageIdentifier kPlayerQuit;
extern MessageIdentifier kTerrainChanged;
extern MessageIdentifier kDidModifyAnimatorController;
extern MessageIdentifier kDidModifyMotion;
extern MessageIdentifier kDidDeleteMotion;
extern MessageIdentifier kDidVelocityChange;
extern MessageIdentifier kDidModifyAvatar;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kDidModifyAudioMixer;
extern MessageIdentifier kChangeAudioMixerFloat;
extern MessageIdentifier kChangeAudioMixerMute;
extern MessageIdentifier kChangeAudioMixerSolo;
extern MessageIdentifier kChangeAudioMixerBypassGroupEffects;
extern MessageIdentifier kChangeAudioMixerBypassSingleEffect;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kMovieEvent;
extern MessageIdentifier kCanvasGroupChanged;
extern MessageIdentifier kCanvasHierarchyChanged;
extern MessageIdentifier kDidDeleteBillboard;
extern MessageIdentifier kDidModifyBillboardBounds;
extern MessageIdentifier kSetPolygon2D;

enum { kBuiltinMessageCount = 72 };
// The built-in identifiers in their fixed list order.
MessageIdentifier* const* GetBuiltinMessageIdentifiers();

