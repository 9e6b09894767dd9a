#pragma once

#include "Foundation/Strings/QorvaString.h"

// The user's folders on this platform, as UTF-8 with '/' separators.

// Where per-user application data lives: $XDG_DATA_HOME, else $HOME/.local/share; empty when
// neither is set. This is the base of the persistent data folder.
QorvaStr GetLocalAppDataLowPath();
// The temporary folder with its trailing '/': $TMPDIR, else /tmp/.
QorvaStr GetTempPathUTF8();
// The running executable's full path and the folder that holds it (empty when unknown).
QorvaStr GetApplicationPath();
QorvaStr GetApplicationFolder();
