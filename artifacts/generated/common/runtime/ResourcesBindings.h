#pragma once
// The rule by which Resources.LoadAll takes an entry of the resource map.

#include "Foundation/Strings/QorvaString.h"

// True when the entry's path lies under the requested path: the requested text is a prefix of the
// entry (ASCII letters compared without case) and is empty, the whole entry, followed in the entry
// by "/", or ends with "/" itself.
bool ResourcePathMatches(const QorvaStr& entry, const QorvaStr& requested);
