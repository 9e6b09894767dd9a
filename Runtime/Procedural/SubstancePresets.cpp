// Presets: the input values of a procedural material as a small fixed-layout XML text, written by
// GetPreset and read back by a line scanner that relies on that layout only.
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/SubstancePresets.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
QorvaStr Number(const char* format, double value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

QorvaStr Integer(int value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    return buffer;
}

// Casting a float outside the int32 range is undefined, so NaN, infinities and other values that
// do not fit become the smallest int32. The negated test is what catches NaN, for which both
// comparisons are false.
int32_t Truncated(float value)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Image inputs and types with a negative component count give an empty text. Otherwise the
// components are joined with commas and no spaces, the form ParsePresetAttribute splits: a
// three-part float input of 1, 0.5, 0 becomes 1.000000,0.500000,0.000000.
QorvaStr ValueText(const SubstanceInput& input)
{
    const int type = input.internalType;
    const int n = GetInputComponentCount(type);
    if (type == kSubstanceInputImage || n < 0)
        return QorvaStr();
    const bool integer = type == 4 || type >= 8;
    QorvaStr text;
    for (int c = 0; c < n; ++c)
    {
        if (c > 0)
            text += ",";
        text += integer ? Integer(Truncated(input.value.scalar[c])) : Number("%f", input.value.scalar[c]);
    }
    return text;
}
}  // namespace

QorvaStr ProceduralMaterial::GetPreset()
{
    const QorvaStr name = GetName();
    // The format version must stay on the first line, where SetPreset checks it, and each input
    // needs a line of its own, because it reads line by line.
    QorvaStr text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    text += " <sbspreset pkgurl=\"pkg://" + name + "/" + name + "\" description=\"Exported from Qorva\" label=\"qorva\">\n";
    for (const SubstanceInput& input : m_GenerationData.m_Inputs)
    {
        char uid[256];
        std::snprintf(uid, sizeof(uid), "%u", input.internalIdentifier);
        text += " <presetinput identifier=\"" + input.name + "\" uid=\"" + uid + "\" type=\"" + Integer(input.internalType) +
                "\" value=\"" + ValueText(input) + "\"/>\n";
    }
    text += " </sbspreset>\n";
    text += "</sbspresets>\n";
    return text;
}

// Finds the first place where attributeName occurs and demands an equals sign and a quote straight
// after it. Items run to the closing quote; a gap between commas counts as an empty item, but an
// empty last item is dropped, so "1,,2" gives 3 and "1,2," gives 2. values is cleared first, even
// on failure.
int ParsePresetAttribute(std::vector<QorvaStr>& values, const QorvaStr& attributeName, const QorvaStr& line)
{
    values.clear();
    const size_t found = line.find(attributeName);
    if (found == QorvaStr::npos)
        return 0;
    const QorvaStr rest = line.substr(found + attributeName.size());
    if (!(rest.size() > 2 && rest[0] == '=' && rest[1] == '"'))
        return 0;
    QorvaStr current;
    for (size_t i = 2; i < rest.size(); ++i)
    {
        const char c = rest[i];
        if (c == '"')
            break;
        if (c == ',')
        {
            values.push_back(current);
            current.clear();
        }
        else
            current += c;
    }
    if (!current.empty())
        values.push_back(current);
    return int(values.size());
}

// Returns false, with nothing changed, when the first line lacks the format version. Past that it
// returns true even if lines are skipped: one with an unknown identifier, another type or the
// wrong number of values is passed over and the rest still apply.
bool ProceduralMaterial::SetPreset(const QorvaStr& text)
{
    std::vector<QorvaStr> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == QorvaStr::npos ? QorvaStr::npos : end - start));
        if (end == QorvaStr::npos)
            break;
        start = end + 1;
    }
    std::vector<QorvaStr> values;
    if (lines.empty() || lines[0].find("formatversion=\"1.0\"") == QorvaStr::npos)
        return false;
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const QorvaStr& line = lines[n];
        const bool last = line.find("/sbspreset") != QorvaStr::npos;
        if (n > 0 && line.find("presetinput") != QorvaStr::npos)
        {
            if (ParsePresetAttribute(values, "identifier", line) == 1)
            {
                // Copied out, because the parses for type and value below refill the same vector.
                const QorvaStr identifier = values[0];
                SubstanceInput* input = FindInput(identifier);
                if (input != nullptr && identifier != "$normalformat" && identifier != "$outputsize" &&
                    ParsePresetAttribute(values, "type", line) == 1)
                {
                    const long type = std::strtol(values[0].c_str(), nullptr, 10);
                    if (type == input->internalType && type != kSubstanceInputImage &&
                        ParsePresetAttribute(values, "value", line) == GetInputComponentCount(int(type)))
                    {
                        float value[4] = {0, 0, 0, 0};
                        for (size_t c = 0; c < values.size() && c < 4; ++c)
                            value[c] = float(std::atof(values[c].c_str()));
                        SetProceduralVector(identifier, value);
                    }
                }
            }
        }
        if (last)
            break;
    }
    // The new values are set first and the textures are rebuilt once for all of them.
    RebuildTextures();
    return true;
}
