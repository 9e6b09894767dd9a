#pragma once
#include <cstdarg>
#include <cstddef>

#include "Foundation/Strings/QorvaString.h"

// printf-style formatting; results longer than 10,239 characters are cut.
QorvaStr Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
QorvaStr VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Replaces every occurrence of find at or after start (a one-character find and replacement is
// replaced in the whole text). An empty find changes nothing.
void ReplaceString(QorvaStr& text, const QorvaStr& find, const QorvaStr& replacement, size_t start = 0);
void ReplaceString(QorvaStr& text, const char* find, const char* replacement, size_t start = 0);
