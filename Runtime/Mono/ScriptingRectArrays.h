#pragma once
// Managed rectangular arrays (T[,] and T[,,]) in bindings: making one of given lengths, and reading
// one a script passed in. Their elements lie in row-major order (the last index varies fastest)
// after the array header, as those of a one-dimensional array do.

#include "Mono/MonoTypes.h"

#include <cstdint>

const int kMaxScriptingRectArrayRank = 3;

// A new managed array of the element class with `rank` dimensions of the given lengths, every
// element zero; null (and nothing made) for a rank outside 2 ... 3, a negative length or a total
// beyond the 32-bit element count of a managed array.
MonoArray* scripting_rect_array_new(MonoClass* elementClass, int rank, const int64_t* lengths);

// The first element of a managed array that is a rectangular array of the element class and rank
// holding at least `count` elements; null for a null array, one of another element class or rank,
// or one with fewer elements.
void* scripting_rect_array_data(MonoArray* array, MonoClass* elementClass, int rank, int64_t count);

// The array's total number of elements (all dimensions together); 0 for null.
int64_t scripting_rect_array_element_count(MonoArray* array);
