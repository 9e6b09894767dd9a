/*
 * Turns nested clip rectangles and the GUI matrix into local mouse coordinates for the event and,
 * on repaint, into device matrices. BeginOnGUI records the absolute mouse position and pushes a
 * root record, Push and Pop change the top, and EndOnGUI removes the root and restores the event.
 * Push, Pop and an accepted SetMatrix end in Apply, which works from the stored absolute
 * positions, so rounding does not build up from one change to the next. Calls must stay balanced
 * between BeginOnGUI and EndOnGUI.
 */
#include "IMGUI/GUIClip.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "IMGUI/GUIState.h"
#include "Input/ScreenManager.h"
#include "Math/Quaternion.h"
#include "Rendering/CameraUtil.h"
#include "Textures/RenderTexture.h"

#include <algorithm>
#include <cstring>

namespace
{
// The clip-texture matrix's place among the device's built-in matrices.
const int kGUIClipTextureMatrixIndex = 14;

Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    Vector3f out;
    m.PerspectiveMultiplyPoint3(Vector3f(p.x, p.y, 0.0f), out);
    return Vector2f(out.x, out.y);
}

Vector2f Position(const Rectf& r) { return Vector2f(r.x, r.y); }
}  // namespace

GUIClipState::GUIClipState()
    : m_Stack(kMemEditorGui)
    , m_Matrix(Matrix4x4f::kIdentity)
    , m_InverseMatrix(Matrix4x4f::kIdentity)
    , m_AbsoluteMousePosition(0.0f, 0.0f)
    , m_AbsoluteLastMousePosition(0.0f, 0.0f)
    , m_Enabled(0)
{
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    m_AbsoluteLastMousePosition = event.mousePosition - event.delta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Stack.clear();
    GUIClipRecord root;
    // Position and scroll offset cancel out (-10000 + 10000 = 0), so local coordinates under the
    // root equal absolute ones, while the rectangle reaches from -10000 to 30000 and leaves room
    // for negative positions.
    root.physicalRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.screenRect = root.physicalRect;
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    root.globalScrollOffset = Vector2f(0.0f, 0.0f);
    root.globalRenderOffset = Vector2f(0.0f, 0.0f);
    m_Stack.push_back(root);
    Apply(event, m_Stack.back());
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // The balance check is skipped for ignored and used events. With surplus clips only one record
    // is popped here; BeginOnGUI clears the rest.
    if (m_Stack.size() != 1 && event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_Stack.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Stack.empty())
        m_Stack.pop_back();
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
}

// Takes no event, so unlike EndOnGUI it leaves the mouse position in the coordinates of the last
// clip applied.
void GUIClipState::EndThroughException() { m_Stack.clear(); }

void GUIClipState::Push(InputEvent& event, const Rectf& r, Vector2f& s, const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipRecord parent = m_Stack.back();
    const Rectf& pr = parent.physicalRect;
    float x0 = r.x + pr.x + parent.scrollOffset.x;
    float y0 = r.y + pr.y + parent.scrollOffset.y;
    float x1 = x0 + r.width;
    float y1 = y0 + r.height;
    // A clip that starts above or left of its parent scrolls by the hidden amount.
    if (x0 < pr.x)
    {
        // The hidden amount goes into the scroll so that content keeps its place. With a parent at
        // 100 and no scroll, a clip at -20 of width 50 starts at 80: s.x drops by 20, the clip
        // spans 100 to 130, and its left edge is local x = 20.
        s.x += x0 - pr.x;
        x0 = pr.x;
    }
    if (y0 < pr.y)
    {
        s.y += y0 - pr.y;
        y0 = pr.y;
    }
    // The far edge is held at or beyond the near one, so a clip wholly outside its parent gets
    // size 0, not a negative size.
    x1 = std::max(std::min(x1, pr.x + pr.width), x0);
    y1 = std::max(std::min(y1, pr.y + pr.height), y0);
    float width = x1 - x0, height = y1 - y0;
    GUIClipRecord entry;
    entry.screenRect = r;
    if (!resetOffset)
    {
        entry.physicalRect = Rectf(x0, y0, width, height);
        entry.scrollOffset = s;
        entry.globalScrollOffset = s + parent.globalScrollOffset;
        entry.globalRenderOffset = parent.globalRenderOffset + renderOffset;
    }
    else
    {
        // The GUI matrix's scale is taken out.
        const float kx = 1.0f / (m_Matrix.Get(0, 0) + 0.000001f);
        const float ky = 1.0f / (m_Matrix.Get(1, 1) + 0.000001f);
        // Shrinks the clip about its centre. At scale 2, kx is about 0.5, so a width of 200
        // becomes 100 and x0 moves right by 50. The small term added to the scale keeps a scale of
        // exactly 0 from dividing by zero.
        x0 += (1.0f - kx) * width * 0.5f;
        y0 += (1.0f - ky) * height * 0.5f;
        width *= kx;
        height *= ky;
        // The incoming scroll, including any hidden amount added above, is replaced by the matrix
        // translation over its scale: translation 100 at scale 2 gives about 50. The caller sees
        // this value through the reference.
        s = Vector2f(kx * m_Matrix.Get(0, 3), ky * m_Matrix.Get(1, 3));
        entry.physicalRect = Rectf(x0, y0, width, height);
        entry.scrollOffset = s;
        entry.globalScrollOffset = s + parent.globalScrollOffset;
        entry.globalRenderOffset = Vector2f(s.x + x0 + renderOffset.x, s.y + y0 + renderOffset.y);
    }
    m_Stack.push_back(entry);
    Apply(event, m_Stack.back());
}

void GUIClipState::Pop(InputEvent& event)
{
    // The root record cannot be popped here; only EndOnGUI takes it off in a balanced pass.
    if (m_Stack.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply(event, m_Stack.back());
}

void GUIClipState::Reapply(InputEvent& event)
{
    if (!m_Stack.empty())
        Apply(event, m_Stack.back());
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // The inverse is computed before either member changes, so a rejected matrix leaves the
    // previous pair in force and the two always match.
    if (!Matrix4x4f::Invert_Full(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Reapply(event);
}

Vector2f GUIClipState::UnclipPoint(const Vector2f& p) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRecord& t = m_Stack.back();
    return TransformPoint(m_Matrix, p) + t.scrollOffset + Position(t.physicalRect);
}

// Only moves the rectangle: the GUI matrix takes no part, and the size is returned as given.
Rectf GUIClipState::UnclipRect(const Rectf& r) const
{
    if (m_Stack.empty())
        return Rectf();
    const GUIClipRecord& t = m_Stack.back();
    return Rectf(r.x + t.scrollOffset.x + t.physicalRect.x, r.y + t.scrollOffset.y + t.physicalRect.y, r.width, r.height);
}

// The same mapping Apply uses for the mouse: inverse matrix first, then the top clip's scroll and
// position.
Vector2f GUIClipState::ClipPoint(const Vector2f& p) const
{
    if (m_Stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipRecord& t = m_Stack.back();
    return TransformPoint(m_InverseMatrix, p) - t.scrollOffset - Position(t.physicalRect);
}

Rectf GUIClipState::ClipRect(const Rectf& r) const
{
    if (m_Stack.empty())
        return Rectf();
    const GUIClipRecord& t = m_Stack.back();
    return Rectf(r.x - t.globalScrollOffset.x - t.physicalRect.x, r.y - t.globalScrollOffset.y - t.physicalRect.y, r.width, r.height);
}

Rectf GUIClipState::GetTopRect() const { return m_Stack.empty() ? Rectf() : m_Stack.back().screenRect; }
Rectf GUIClipState::GetTopmostRect() const { return m_Stack.empty() ? Rectf() : m_Stack.back().physicalRect; }

void GUIClipState::Apply(InputEvent& event, const GUIClipRecord& t)
{
    const Vector2f m = TransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    event.mousePosition = m - t.scrollOffset - Position(t.physicalRect);
    m_Enabled = GUIRectContains(t.physicalRect, m) ? 1 : 0;
    // A wheel event keeps its delta. For other events it is the difference of two local points, in
    // which the clip's offsets cancel and the matrix remains: at scale 2, a move of 10 becomes 5.
    if (event.type != InputEvent::kScrollWheel)
        event.delta = event.mousePosition - (TransformPoint(m_InverseMatrix, m_AbsoluteLastMousePosition) - t.scrollOffset - Position(t.physicalRect));
    m_VisibleRect = Rectf(-t.scrollOffset.x, -t.scrollOffset.y, t.physicalRect.width, t.physicalRect.height);
    if (event.type != kGUIEventRepaint)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    float targetWidth = 0.0f, targetHeight = 0.0f;
    if (RenderTexture* active = RenderTexture::GetActive())
    {
        targetWidth = float(active->GetWidth());
        targetHeight = float(active->GetHeight());
    }
    else if (ScreenManager* screen = GetScreenManager())
    {
        targetWidth = float(screen->GetWidth());
        targetHeight = float(screen->GetHeight());
    }
    if (!(targetWidth > 0.0f) || !(targetHeight > 0.0f))
        return;
    const float w = std::max(t.physicalRect.width, 0.0f), h = std::max(t.physicalRect.height, 0.0f);
    const Vector3f scale(w / targetWidth, h / targetHeight, 1.0f);
    Vector3f p;
    m_Matrix.MultiplyPoint3(Vector3f(t.physicalRect.x - t.globalRenderOffset.x, t.physicalRect.y - t.globalRenderOffset.y, 0.0f), p);
    Matrix4x4f a;
    a.SetTRS(Vector3f(scale.x * p.x, scale.y * p.y, 0.0f), Quaternionf(0, 0, 0, 1), scale);
    // The viewport spans the whole target, so it does not cut anything off at the clip; that is
    // left to the clip-texture matrix set at the end.
    device->SetViewport(RectInt(0, 0, int(targetWidth), int(targetHeight)));
    Vector3f q;
    m_Matrix.MultiplyPoint3(Vector3f(-t.scrollOffset.x, -t.scrollOffset.y, 0.0f), q);
    q.x *= scale.x;
    q.y *= scale.y;
    Matrix4x4f b;
    MultiplyMatrices4x4(a, m_Matrix, b);
    const float ppp = GetCurrentGUIState().m_PixelsPerPoint;
    Matrix4x4f ortho;
    // The clip's size is in both the scale and this range, so it cancels out and a GUI point
    // covers ppp pixels. With an identity matrix, target width 1000, ppp 2, and a clip at 100 of
    // width 200 without offsets, local x = 20 becomes 0.2 * 120 = 24 in a range of 0 to 100, which
    // is pixel 240. Bottom is the larger value, so y grows downwards.
    ortho.SetOrtho(q.x, q.x + t.physicalRect.width / ppp, q.y + t.physicalRect.height / ppp, q.y, -1.0f, 100.0f);
    Matrix4x4f projection;
    MultiplyMatrices4x4(ortho, b, projection);
    ApplyHalfTexelOffset(*device, projection, false, false);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    SetGUIClipRect(m_VisibleRect);
}

Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& r)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    // Written as a negated comparison so that a NaN side also counts as empty.
    if (!(r.width > 0.0f) || !(r.height > 0.0f))
    {
        // Nothing is inside an empty rectangle: every point lands on the transparent border texel.
        m.Get(0, 0) = 0.0f;
        m.Get(1, 1) = 0.0f;
        m.Get(0, 3) = 0.0f;
        m.Get(1, 3) = 0.0f;
        return m;
    }
    // 0.875 is 14/16 and 0.0625 is 1/16. For x = 100 and width 200, the left edge maps to 0.0625
    // and the right edge, 300, to 0.9375.
    const float sx = 0.875f / r.width, sy = 0.875f / r.height;
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(0, 3) = 0.0625f - sx * r.x;
    m.Get(1, 3) = 0.0625f - sy * r.y;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Matrix4x4f m = MakeGUIClipTextureMatrix(rect);
    std::memcpy(device->GetBuiltinParamValues().GetMatrixParam(kGUIClipTextureMatrixIndex), m.GetPtr(), sizeof(float) * 16);
}
