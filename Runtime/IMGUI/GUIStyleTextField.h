#pragma once
// What a text field needs of its style: where the cursor of a character index lies, which index a
// point falls on, how many characters fit a width, and the drawing of the cursor, the selection and
// an input-method composition's underline over the style's background and content.

#include "IMGUI/GUIStyleDrawing.h"

#include <string>
#include <vector>

// The cursor before character index in the content laid out in rect; (0, 0) without a text module.
Vector2f GetGUIStyleCursorPixelPosition(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content, int index);
// The index whose cursor lies nearest the point; 0 without a text module.
int GetGUIStyleCursorStringIndex(const GUIStyle& style, const GUIState& state, const Rectf& rect, const GUIContent& content,
                                 const Vector2f& point);
int GetGUIStyleNumCharactersThatFitWithinWidth(const GUIStyle& style, const std::u16string& text, float width);

// A 1-point-wide cursor of the line height at the index (nothing while the GUI is disabled).
void DrawGUIStyleCursor(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, int index,
                        const ColorRGBAf& cursorColor);
void DrawGUIStyleWithTextSelection(const GUIStyle& style, GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover,
                                   bool isActive, bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition, int firstSelected,
                                   int lastSelected, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor);

// The rectangles a selection from a to b (the cursor positions of its ends, a before b) fills in
// the content rectangle r with lines of height h: the rest of the first line, the lines between,
// the start of the last line (none when b is at its very start).
std::vector<Rectf> CalcGUISelectionRects(const Rectf& r, const Vector2f& a, const Vector2f& b, float h);
// The underline of a composition from a to b, line by line (lines ceil(h) apart).
std::vector<Rectf> CalcGUICompositionUnderline(const Rectf& r, const Vector2f& a, const Vector2f& b, float h);
