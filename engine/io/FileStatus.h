// SPDX-License-Identifier: MIT
// What the system says of a file, as io/ passes it on.
#pragma once

#include <sys/stat.h>

#include "io/FileIdentity.h"

inline TFileIdentity IdentityOf(const struct stat &aStatus) {
    return TFileIdentity{quint64(aStatus.st_dev), quint64(aStatus.st_ino)};
}
