#pragma once
// The visibility expressions of procedural inputs ("visibleIf"): tokens, their reverse Polish
// form and its evaluation against a material's current input values.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

class ProceduralMaterial;
struct SubstanceInput;

enum VisibleIfTokenKind
{
    kVisibleIfBoolean = 0,
    kVisibleIfNumber = 1,
    kVisibleIfInput = 2,
    kVisibleIfOperator = 3
};

// Operators by code: 0 ||, 1 &&, 2 ==, 3 !=, 4 >, 5 >=, 6 <, 7 <=, 8 +, 9 -, 10 *, 11 /, 12 unary -,
// 13 unary +, 14 !, 15 ( or [, 16 ) or ]; input references carry their component as 17 x to 20 w.
struct VisibleIfToken
{
    int kind = kVisibleIfBoolean;
    int code = 0;
    bool boolean = false;
    float number = 0.0f;
    const SubstanceInput* input = nullptr;
};

// Reads one token at the start of the text; false at its end or on an error (error set).
bool TokenizeVisibleIf(const char* text, ProceduralMaterial& material, VisibleIfToken& token, int& consumed, bool& error);
std::vector<VisibleIfToken> VisibleIfToRPN(const QorvaStr& expression, ProceduralMaterial& material);
bool EvaluateVisibleIfRPN(const std::vector<VisibleIfToken>& queue);
