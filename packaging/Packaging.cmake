# SPDX-License-Identifier: MIT
# The Debian packages, made by `cpack -G DEB` in a build directory:
#   kivmerge-cli  the engine and the command line, on Qt Core and ICU only
#   kivmerge      the window; it needs kivmerge-cli of the same version
# and kivmerge-cli-dbgsym and kivmerge-dbgsym with their debug symbols, found
# by the build ID. Every file is dated at the newest release of CHANGELOG.md,
# so that two builds of the same sources give the same bytes.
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

# The newest release of CHANGELOG.md dates the packages' files (midnight UTC
# of its day, as its entry of the Debian changelog), for SOURCE_DATE_EPOCH.
include(${PROJECT_SOURCE_DIR}/packaging/ReleaseNotes.cmake)
kivmerge_newest_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md KIVMERGE_RELEASE_VERSION
    KIVMERGE_RELEASE_DATE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
kivmerge_days_since_1970(${KIVMERGE_RELEASE_DATE} Days)
math(EXPR CPACK_KIVMERGE_SOURCE_DATE_EPOCH "${Days} * 86400")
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
