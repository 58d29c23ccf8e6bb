// A quick look at a library file when it is added to the list: the header and
// the item records are checked, the item bytes are skipped, not loaded.
#pragma once

#include <QString>

#include "LoaderSaver.h"

// Says what a load of aFile would find, in the words of TLoadResult::Describe.
TLoadResult CheckLibraryFile(const QString &aFile);
