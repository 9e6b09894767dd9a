#pragma once
// The clip stack of one GUI state: nested clip rectangles of groups, scroll views and windows, the
// GUI matrix and its inverse, and the event's absolute mouse positions. Every push, pop or matrix
// change rewrites the current event's mouse position and delta into the topmost clip's local
// coordinates and, during a repaint, loads the projection and the clip-texture matrix that cut
// drawing off at the clip's edges.

#include "Foundation/Containers/DynamicArray.h"
#include "Input/GUIEventManager.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"

// One entry of the stack.
struct GUIClipRecord
{
    Rectf physicalRect;  // absolute GUI coordinates (before the matrix), cut to the parent's
    Rectf screenRect;    // as pushed, in the parent's local coordinates
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f globalRenderOffset;
};

// The half-open containment the GUI relies on: x >= left, x < left + width, likewise y.
inline bool GUIRectContains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

class GUIClipState
{
public:
    GUIClipState();

    void BeginOnGUI(InputEvent& event);
    // With the balance check.
    void EndOnGUI(InputEvent& event);
    // The stack emptied without the balance check (after a script exception).
    void EndThroughException();
    // scrollOffset is read and may be written back.
    void Push(InputEvent& event, const Rectf& screenRect, Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }

    Vector2f UnclipPoint(const Vector2f& p) const;
    Rectf UnclipRect(const Rectf& r) const;
    Vector2f ClipPoint(const Vector2f& p) const;
    Rectf ClipRect(const Rectf& r) const;
    Rectf GetTopRect() const;
    Rectf GetTopmostRect() const;

    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool GetEnabled() const { return m_Enabled != 0; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    size_t GetDepth() const { return m_Stack.size(); }
    const GUIClipRecord& GetTop() const { return m_Stack.back(); }

private:
    void Apply(InputEvent& event, const GUIClipRecord& top);

    dynamic_array<GUIClipRecord> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    int m_Enabled;
};

// The clip-texture matrix that maps the local rectangle onto the clip texture's inner 14 of 16
// texels (its one-texel border is transparent); stored as the device's "qorva_GUIClipTextureMatrix".
// A side of 0 or less maps every point onto the border.
Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect);
void SetGUIClipRect(const Rectf& rect);
