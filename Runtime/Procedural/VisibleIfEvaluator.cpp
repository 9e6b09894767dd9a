// The visibility expressions of procedural inputs: tokenized with scanf-style patterns, turned into
// reverse Polish notation by a shunting-yard pass, and evaluated against the material's current
// values. Evaluation is forgiving: problems are logged and the input then counts as visible.
#include "Procedural/VisibleIfEvaluator.h"

#include "Foundation/Log/Log.h"
#include "Procedural/ProceduralMaterial.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Binding strength, indexed by operator code; higher binds tighter. Codes 0 and 1 are || and &&, 2
// and 3 are == and !=, 4 to 7 are >, >=, < and <=, 8 and 9 are + and -, 10 and 11 are * and /, 12
// to 14 are unary minus, unary plus and !, 15 and 16 are opening and closing brackets, and 17 to
// 20 are input components x to w. A new operator needs its entry here, in the tokenizer's tables
// and in the evaluator's code ranges.
const int kPrecedence[21] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 8, 8, 8, 8};

// Formats into a fixed buffer; vsnprintf cuts a longer message at 1023 characters, which matters
// because messages can quote the rest of an expression.
void Report(int mode, const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    DebugStringToFile(buffer, 0, "", 0, mode);
}

const char* const kPrefix = "ProceduralInput VisibleIf evaluator error: ";

// Any nonzero number is true. Inputs are replaced by their values before they get here, so the
// other branches are fallbacks that warn and answer true, in line with problems leaving an input
// visible.
bool ToBool(const VisibleIfToken& token)
{
    switch (token.kind)
    {
        case kVisibleIfBoolean: return token.boolean;
        case kVisibleIfNumber: return token.number != 0.0f;
        case kVisibleIfInput:
            Report(kLogModeWarning, "%sProceduralInput token should have been converted to bool already.", kPrefix);
            return true;
        case kVisibleIfOperator:
            Report(kLogModeWarning, "%sconverting an operator to a bool is not supported.", kPrefix);
            return true;
        default:
            Report(kLogModeWarning, "%sunknown operator type during to-bool conversion.", kPrefix);
            return true;
    }
}

// Booleans become 1 or 0, which lets them take part in comparisons: an unknown input reads as
// true, so "input.x > 0" becomes 1 > 0.
float ToFloat(const VisibleIfToken& token)
{
    switch (token.kind)
    {
        case kVisibleIfBoolean: return token.boolean ? 1.0f : 0.0f;
        case kVisibleIfNumber: return token.number;
        case kVisibleIfInput:
            Report(kLogModeWarning, "%sProceduralInput token should have been converted to float already.", kPrefix);
            return 1.0f;
        case kVisibleIfOperator:
            Report(kLogModeWarning, "%sconverting an operator to a float is not supported.", kPrefix);
            return 1.0f;
        default:
            Report(kLogModeWarning, "%sunknown operator type during to-float conversion.", kPrefix);
            return 1.0f;
    }
}

VisibleIfToken Boolean(bool value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfBoolean;
    token.boolean = value;
    return token;
}

VisibleIfToken Number(float value)
{
    VisibleIfToken token;
    token.kind = kVisibleIfNumber;
    token.number = value;
    return token;
}

VisibleIfToken Operator(int code)
{
    VisibleIfToken token;
    token.kind = kVisibleIfOperator;
    token.code = code;
    return token;
}
}  // namespace

// Reads one token from the start of text. On true, consumed includes leading white space, so the
// caller can simply add it to its position. False means either the end of the text or a problem
// that has been logged, and error tells the two apart. The order of the attempts below matters,
// since several patterns can match the same characters.
bool TokenizeVisibleIf(const char* text, ProceduralMaterial& material, VisibleIfToken& token, int& consumed, bool& error)
{
    error = false;
    consumed = 0;
    char word[8] = {};
    int n = 0;
    // Signs are taken before numbers, because %f would swallow them: "input.a -1" would then be
    // two operands with no operator between them. Whether a sign is unary is decided later, in
    // VisibleIfToRPN.
    if (std::sscanf(text, "%1s%n", word, &n) == 1 && (word[0] == '+' || word[0] == '-'))
    {
        token = Operator(word[0] == '+' ? 8 : 9);
        consumed = n;
        return true;
    }
    float number = 0;
    n = 0;
    if (std::sscanf(text, "%f%n", &number, &n) == 1 && n > 0)
    {
        token = Number(number);
        consumed = n;
        return true;
    }
    n = 0;
    // Two characters are tried before one, or "!=" would be read as "!" with a stray "=". The read
    // stops at white space, so "> 2" yields just ">" here and falls through to the next table.
    if (std::sscanf(text, "%2s%n", word, &n) == 1)
    {
        static const char* const kTwo[] = {"||", "&&", "==", "!=", ">=", "<="};
        static const int kTwoCodes[] = {0, 1, 2, 3, 5, 7};
        for (int i = 0; i < 6; ++i)
            if (std::strcmp(word, kTwo[i]) == 0)
            {
                token = Operator(kTwoCodes[i]);
                consumed = n;
                return true;
            }
    }
    n = 0;
    if (std::sscanf(text, "%1s%n", word, &n) == 1)
    {
        static const char kOne[] = "!([)]*/<>";
        // Parallel to kOne, position by position. Square and round brackets share codes 15 and 16,
        // so they group alike and one kind can close the other.
        static const int kOneCodes[] = {14, 15, 15, 16, 16, 10, 11, 6, 4};
        if (const char* at = std::strchr(kOne, word[0]))
        {
            token = Operator(kOneCodes[at - kOne]);
            consumed = n;
            return true;
        }
    }
    char identifier[128] = {};
    n = 0;
    bool reference = false;
    // The bracket form; one that lacks its closing quote and bracket still takes the identifier and
    // moves past it (so tokenizing always advances).
    int start = -1, end = -1;
    if (std::sscanf(text, " input[\"%n%127[a-zA-Z0-9_$]%n", &start, identifier, &end) == 1 && end > start)
    {
        reference = true;
        n = end;
        int closed = 0;
        // The pattern has no conversion that counts, so a match returns 0, as does a mismatch;
        // only closed being set proves that both characters were there.
        if (std::sscanf(text + end, "\"]%n", &closed) == 0 && closed > 0)
            n = end + closed;
    }
    else if (std::sscanf(text, " input.%127[a-zA-Z0-9_$]%n", identifier, &n) == 1 && n > 0)
        reference = true;
    if (reference)
    {
        consumed = n;
        SubstanceInput* input = material.FindInput(identifier);
        // An unknown input becomes the constant true. No component is read in this case, so a
        // following ".x" is left over and ends the tokenizing as an unrecognized token.
        if (input == nullptr)
        {
            token = Boolean(true);
            return true;
        }
        token.kind = kVisibleIfInput;
        // Code 17 stands for the first component, which is what a reference without a suffix
        // reads.
        token.code = 17;
        token.input = input;
        char component[2] = {};
        int m = 0;
        if (std::sscanf(text + consumed, ".%1[xyzw]%n", component, &m) == 1 && m > 0)
        {
            // x, y, z and w map to 1 to 4; w needs its own case because it comes before x in the
            // character set. For "input.tiling.y" the index is 2 and the code 18, which the
            // evaluator turns into scalar[1].
            const int index = component[0] == 'w' ? 4 : component[0] - 'x' + 1;
            token.code = 16 + index;
            consumed += m;
            // This check keeps the evaluator from reading a component the input does not have:
            // color has three, so w with index 4 is refused.
            if (index > GetInputComponentCount(input->internalType))
            {
                Report(kLogModeError, "%scomponent %c does not exist for input %s.", kPrefix, component[0], identifier);
                error = true;
                return false;
            }
        }
        return true;
    }
    char keyword[8] = {};
    n = 0;
    // At most four characters are read, so "truex" gives true here and its x is left for the next
    // call, which reports it.
    if (std::sscanf(text, "%4s%n", keyword, &n) == 1 && std::strcmp(keyword, "true") == 0)
    {
        token = Boolean(true);
        consumed = n;
        return true;
    }
    n = 0;
    if (std::sscanf(text, "%5s%n", keyword, &n) == 1 && std::strcmp(keyword, "false") == 0)
    {
        token = Boolean(false);
        consumed = n;
        return true;
    }
    const char* rest = text;
    while (*rest == ' ' || *rest == '\t' || *rest == '\n' || *rest == '\r' || *rest == '\f' || *rest == '\v')
        ++rest;
    // Only white space left is the normal end and is not logged.
    if (*rest == '\0')
        return false;
    Report(kLogModeError, "%sunrecognized token at the end of the visibleIf expression: %s", kPrefix, rest);
    error = true;
    return false;
}

// Operands go straight to the output while operators wait on the stack until a weaker one, a
// closing bracket or the end releases them. "input.size > 256 && input.tiling.y < 4" comes out as
// size, 256, >, tiling.y, 4, <, &&. If tokenizing stops at a problem, what was read so far is
// still returned. The tokens point to the material's inputs, so the result must be used before
// those are changed or removed.
std::vector<VisibleIfToken> VisibleIfToRPN(const QorvaStr& expression, ProceduralMaterial& material)
{
    std::vector<VisibleIfToken> output;
    std::vector<VisibleIfToken> stack;
    // Starting as if after an opening bracket makes a leading sign unary.
    VisibleIfToken previous = Operator(15);
    const char* position = expression.c_str();
    VisibleIfToken token;
    int consumed = 0;
    bool error = false;
    while (TokenizeVisibleIf(position, material, token, consumed, error))
    {
        position += consumed;
        if (token.kind != kVisibleIfOperator)
            output.push_back(token);
        else
        {
            // A sign after another operator or an opening bracket has no left operand, so it
            // becomes unary: 12 for minus, 13 for plus. After a closing bracket it stays binary,
            // as in "(input.a) - 1".
            if ((token.code == 9 || token.code == 8) && previous.kind == kVisibleIfOperator && previous.code != 16)
                token.code = token.code == 9 ? 12 : 13;
            if (token.code == 15)
                stack.push_back(token);
            else if (token.code == 16)
            {
                bool opened = false;
                // Everything since the opening bracket goes to the output; the bracket itself is
                // dropped, having done its work as a barrier.
                while (!stack.empty())
                {
                    const VisibleIfToken top = stack.back();
                    stack.pop_back();
                    if (top.code == 15)
                    {
                        opened = true;
                        break;
                    }
                    output.push_back(top);
                }
                if (!opened)
                {
                    Report(kLogModeError, "%smismatched parentheses.", kPrefix);
                    // The empty result discards what was collected, and the evaluator takes it as
                    // visible.
                    return std::vector<VisibleIfToken>();
                }
            }
            else
            {
                // Releasing equal strength too makes operators group from the left: "8 - 2 - 1"
                // becomes 8, 2, -, 1, - and gives 5. An opening bracket stops the loop, so
                // operators outside it wait until it is closed.
                while (!stack.empty() && stack.back().code != 15 && kPrecedence[stack.back().code] >= kPrecedence[token.code])
                {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
                stack.push_back(token);
            }
        }
        // Stored after the rewrite to unary; those codes are still operators, so a sign that
        // follows one is unary as well.
        previous = token;
    }
    while (!stack.empty())
    {
        // An opening bracket that was never closed is released here too and reaches the evaluator
        // as code 15.
        output.push_back(stack.back());
        stack.pop_back();
    }
    return output;
}

// Runs the queue on a stack of values: an operand is pushed, an operator replaces its operands
// with its result, and exactly one value should remain. Leaving early with a message gives true,
// whatever had been computed by then.
bool EvaluateVisibleIfRPN(const std::vector<VisibleIfToken>& queue)
{
    if (queue.empty())
        return true;
    std::vector<VisibleIfToken> values;
    VisibleIfToken last = Boolean(false);
    for (const VisibleIfToken& entry : queue)
    {
        VisibleIfToken token = entry;
        if (token.kind == kVisibleIfInput)
        {
            const SubstanceInput& input = *token.input;
            // The tokenizer has already checked the component, so codes 17 to 20 index scalar 0 to
            // 3. A boolean input uses its first scalar whatever the code.
            const float scalar = input.value.scalar[token.code - 17];
            token = input.type == 0 ? Boolean(input.value.scalar[0] != 0.0f) : Number(scalar);
        }
        if (token.kind != kVisibleIfOperator)
        {
            values.push_back(token);
            continue;
        }
        const int code = token.code;
        // The ranges rely on the order of the codes: up to 11 takes two operands, 12 to 14 one,
        // and what remains is brackets.
        if (code <= 11)
        {
            if (values.size() < 2)
            {
                Report(kLogModeError, "%snot enough operands during RPN evaluation.", kPrefix);
                return true;
            }
            // The right operand was pushed last, so it comes off first; swapping the two would
            // turn "5 - 2" into 2 - 5.
            const VisibleIfToken right = values.back();
            values.pop_back();
            const VisibleIfToken left = values.back();
            values.pop_back();
            VisibleIfToken result;
            switch (code)
            {
                // Both sides have been computed already and both are converted, so there is no
                // short-circuiting.
                case 0: result = Boolean(ToBool(left) | ToBool(right)); break;
                case 1: result = Boolean(ToBool(left) & ToBool(right)); break;
                case 2: result = Boolean(ToFloat(left) == ToFloat(right)); break;
                case 3: result = Boolean(ToFloat(left) != ToFloat(right)); break;
                case 4: result = Boolean(ToFloat(left) > ToFloat(right)); break;
                case 5: result = Boolean(ToFloat(left) >= ToFloat(right)); break;
                case 6: result = Boolean(ToFloat(left) < ToFloat(right)); break;
                case 7: result = Boolean(ToFloat(left) <= ToFloat(right)); break;
                case 8: result = Number(ToFloat(left) + ToFloat(right)); break;
                case 9: result = Number(ToFloat(left) - ToFloat(right)); break;
                case 10: result = Number(ToFloat(left) * ToFloat(right)); break;
                // Code 11, division. A zero divisor is not treated specially: with IEEE floats 1 /
                // 0 is infinity, and "1 / 0 > 1000" is true.
                default: result = Number(ToFloat(left) / ToFloat(right)); break;
            }
            values.push_back(result);
            last = result;
        }
        else if (code <= 14)
        {
            if (values.empty())
            {
                Report(kLogModeError, "%snot enough operands during RPN evaluation.", kPrefix);
                return true;
            }
            const VisibleIfToken operand = values.back();
            values.pop_back();
            const VisibleIfToken result =
                code == 12 ? Number(-ToFloat(operand)) : code == 13 ? Number(ToFloat(operand)) : Boolean(!ToBool(operand));
            values.push_back(result);
            last = result;
        }
        else
        {
            Report(kLogModeError, "%sunrecognized operand during RPN evaluation.", kPrefix);
            Report(kLogModeError, "%sunrecognized operand during RPN evaluation.", kPrefix);
            // The bracket replaces the top value with the latest operator result. For "(input.a >
            // 3" with a = 2 that puts false back in place of false, so the comparison still
            // decides.
            if (!values.empty())
                values.pop_back();
            values.push_back(last);
        }
    }
    if (values.empty())
    {
        Report(kLogModeError, "%sempty stack at the end of RPN evaluation.", kPrefix);
        return true;
    }
    // Happens when operands follow each other without an operator, as in "input.a input.a".
    if (values.size() > 1)
    {
        Report(kLogModeError, "%stoo many operands left in the stack at the end of RPN evaluation.", kPrefix);
        return true;
    }
    return ToBool(values.back());
}

// Looks the input up, then parses and evaluates its expression anew on each call, so a changed
// value shows at the next query. An input without an expression is visible.
bool ProceduralMaterial::IsProceduralPropertyVisible(const QorvaStr& name)
{
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
    {
        Report(kLogModeWarning, "ProceduralMaterial %s does not have an input named or labeled '%s'.", GetName(), name.c_str());
        return true;
    }
    if (input->visibleIf.empty())
        return true;
    return EvaluateVisibleIfRPN(VisibleIfToRPN(input->visibleIf, *this));
}
