#pragma once
// Cuts the sections of a shader text that one "#ifdef NAME" guards, for the GL back ends, whose
// GLSL carries every stage in one text.

#include <string>

// Every "#ifdef " + defineName directive followed by white space, up to its matching "#endif"
// (nested "#if" lines counted): returns the enclosed texts joined; outRest, when given, receives
// the source without those sections (the whole source when none was found).
std::string ExtractIfdefSections(const char* defineName, const std::string& source, std::string* outRest);
