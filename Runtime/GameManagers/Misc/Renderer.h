#pragma once
// The renderer base as far as the game managers reach it: the receive-shadows flag that animation
// curves drive, and the class initialisation that hands the renderer's property binding to the
// animation module. The renderers' drawing side builds on this class.

#include "Objects/GameObjects/GameObject.h"

class Renderer : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Renderer, Qorva::Component)
public:
    Renderer(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}

    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }

    // Creates the property binding, registers its rows and gives it to the animation module.
    static void InitializeClass();
    // Takes the binding back from the animation module and frees it.
    static void CleanupClass();

private:
    bool m_ReceiveShadows = true;
};
