#pragma once
// The VR device's own splash: a small scene of a camera and, in front of it, a textured quad that
// follows the head with a little lag (and, where the runtime can, the same image as a runtime
// overlay). The first scene loads in the background meanwhile; after the splash's time, once that
// load is ready, the quad hides, the scene activates and the splash is finished. Main thread only;
// times come from the time manager's platform clock.

#include "Math/Color.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

class AsyncOperation;
class GameObject;
class Texture;

class VRSplashScreen
{
public:
    // Told the camera's rotation, the image's offset from the camera and its velocity at every
    // follow step.
    typedef void (*FollowCallback)(const Quaternionf& cameraRotation, const Vector3f& offset, const Vector3f& velocity);

    VRSplashScreen(bool loadInBackground, float duration, const ColorRGBAf& background, bool headTracked, float distance,
                   const Vector3f& cameraPosition);
    // A load still held is let go (the first scene activates when ready).
    ~VRSplashScreen();

    // False once the splash is finished (the device then deletes it).
    bool Update(FollowCallback callback);
    // Shows the texture of that instance id (else the player's VR splash texture, else the built-in
    // logo), fitted into a square of `sizeFactor`.
    void ShowImage(int textureInstanceID, float sizeFactor);
    void FollowHead(FollowCallback callback);

    GameObject* GetCamera() const;
    GameObject* GetRoot() const;
    bool IsVisible() const { return m_Visible; }
    float GetBlend() const { return m_Blend; }

private:
    int MakeQuad(Texture& texture, const Vector3f& localPosition, const Vector3f& localScale);

    PPtr<GameObject> m_Camera;
    PPtr<GameObject> m_Root;
    AsyncOperation* m_LoadOperation = nullptr;
    bool m_Shown = false;
    bool m_Visible = true;
    bool m_LoadInBackground;
    double m_StartTime = 0.0;
    float m_Duration;
    float m_Distance;
    bool m_HeadTracked;
    bool m_Following = false;
    float m_Blend = 0.0f;
    float m_BlendVelocity = 0.0f;
    double m_LastTime = 0.0;
};

// The splash of a device without a factory of its own (and of the Oculus device): 4.5 seconds,
// grey, head tracked at 1 unit, the first scene loaded behind it.
VRSplashScreen* MakeDefaultVRSplash();
