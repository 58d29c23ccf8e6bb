# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The -posix
# compilers are the ones with std::thread and std::mutex (winpthreads); the
# -win32 ones have neither. Libraries built for Windows (Qt, ICU, xxHash) are
# found through CMAKE_PREFIX_PATH, which also becomes a root to search under.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIVMERGE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIVMERGE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIVMERGE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KIVMERGE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KIVMERGE_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not hand the host's libraries to the cross build.
set(KivmergePkgConfigDirs "")
foreach(Prefix ${CMAKE_PREFIX_PATH})
    list(APPEND KivmergePkgConfigDirs ${Prefix}/lib/pkgconfig)
endforeach()
list(JOIN KivmergePkgConfigDirs ":" KivmergePkgConfigDirs)
set(ENV{PKG_CONFIG_LIBDIR} "${KivmergePkgConfigDirs}")
set(ENV{PKG_CONFIG_PATH} "")

# ctest runs the Windows programs under Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(KIVMERGE_WINE NAMES wine wine64)
    if(KIVMERGE_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${KIVMERGE_WINE})
    endif()
endif()
