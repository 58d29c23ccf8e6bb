# SPDX-License-Identifier: MIT
# The Debian packages, made by `cpack -G DEB` in a build directory:
#   kivmerge-cli  the engine and the command line, on Qt Core and ICU only
#   kivmerge      the window; it needs kivmerge-cli of the same version
# and kivmerge-cli-dbgsym and kivmerge-dbgsym with their debug symbols, found
# by the build ID. Every file is dated at the newest entry of the Debian
# changelog, so that two builds of the same sources give the same bytes.
set(KIVMERGE_PACKAGE_CONTACT "The Kivmerge developers <kivmerge@example.org>" CACHE STRING
    "Maintainer of the packages: name and mail address")

set(CPACK_PACKAGE_NAME kivmerge)
set(CPACK_PACKAGE_VENDOR "The Kivmerge developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KIVMERGE_PACKAGE_CONTACT})
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# CPack's own default, which the DEB generator leaves out: each package's
# description below starts with its own synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# The DEB generator strips the programs itself when it moves their debug
# symbols into the -dbgsym packages.
set(CPACK_STRIP_FILES OFF)
# Directories that the install makes itself are 755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET kivmerge)
    list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_COMPONENT_WINDOW_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE kivmerge)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)

set(KIVMERGE_MERGE_RULE
    "Kivmerge merges several library files of the Kivara vector-graphics program
into one. Every item of the first library is kept; each further library adds
the items whose names are not there yet, so the order of the libraries
decides which copy of an item survives. The merged library holds its items
sorted by name in natural order (Shape 2 before Shape 10), and a failed save
leaves the old file as it was.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kivmerge-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "merge Kivara vector-graphics libraries (.kvl) from the command line
${KIVMERGE_MERGE_RULE}
.
This package holds kivmerge-cli, which runs the merge from scripts and lists
the items and categories of a library, as text or JSON. It needs no
graphical environment.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME kivmerge)
# Qt loads the platform plugins that draw the window at run time, so no
# library dependency names them.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS qt6-qpa-plugins)
# Qt's own dialog buttons in the user's language.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "merge Kivara vector-graphics libraries (.kvl) in a window
${KIVMERGE_MERGE_RULE}
.
This package holds the window program, kivmerge: list the libraries, put
them in order and merge them, watching the progress. The merge for scripts
is in kivmerge-cli, which it installs too.")

# The date of the newest changelog entry ("Tue, 15 Dec 2026 12:00:00 +0000")
# as seconds since 1970, for SOURCE_DATE_EPOCH.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in KivmergeTrailer
    REGEX "^ -- " LIMIT_COUNT 1)
if(NOT KivmergeTrailer MATCHES
        ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9]+):([0-9]+):([0-9]+) ([-+])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "packaging/debian/changelog.in: no date in '${KivmergeTrailer}'")
endif()
set(Months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND Months ${CMAKE_MATCH_2} Month)
set(Day ${CMAKE_MATCH_1})
set(Year ${CMAKE_MATCH_3})
math(EXPR Seconds "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
math(EXPR Offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
# Days since 1970-01-01 (Howard Hinnant's days_from_civil), with March as the
# first month of the year so that the leap day comes last.
if(Month LESS 2)
    math(EXPR Year "${Year} - 1")
    math(EXPR Month "${Month} + 10")
else()
    math(EXPR Month "${Month} - 2")
endif()
math(EXPR Era "${Year} / 400")
math(EXPR YearOfEra "${Year} - ${Era} * 400")
math(EXPR DayOfYear "(153 * ${Month} + 2) / 5 + ${Day} - 1")
math(EXPR DayOfEra "${YearOfEra} * 365 + ${YearOfEra} / 4 - ${YearOfEra} / 100 + ${DayOfYear}")
math(EXPR CPACK_KIVMERGE_SOURCE_DATE_EPOCH
    "(${Era} * 146097 + ${DayOfEra} - 719468) * 86400 + ${Seconds} - ${Offset}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/CPackProjectConfig.cmake)

# .comment only names the compiler that built the programs; dh_strip leaves
# it out of Debian's packages, and so do these.
set(CPACK_KIVMERGE_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/RemoveComments.cmake)
# The -dbgsym packages as Debian makes them, and Multi-Arch: a program of
# any architecture serves a script or package of any other as well.
set(CPACK_KIVMERGE_MULTI_ARCH_FOREIGN kivmerge-cli)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/FinishPackages.cmake)

include(CPack)
