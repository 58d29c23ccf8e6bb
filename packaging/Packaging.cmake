# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` in a build directory.
set(KIVMERGE_PACKAGE_VERSION ${PROJECT_VERSION})
set(KIVMERGE_PACKAGE_CONTACT "The Kivmerge developers <kivmerge@example.org>" CACHE STRING
    "Maintainer of the packages: name and mail address")

set(CPACK_PACKAGE_NAME kivmerge)
set(CPACK_PACKAGE_VENDOR "The Kivmerge developers")
set(CPACK_PACKAGE_VERSION ${KIVMERGE_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT ${KIVMERGE_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "merge Kivara vector-graphics libraries (.kvl) into one")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Directories that the install makes itself are 755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_NAME kivmerge)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above this as the package's synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Kivmerge merges several library files of the Kivara vector-graphics program
into one. Every item of the first library is kept; each further library adds
the items whose names are not there yet, so the order of the libraries
decides which copy of an item survives. The merged library holds its items
sorted by name in natural order (Shape 2 before Shape 10), and a failed save
leaves the old file as it was.
.
The package holds the window program, kivmerge, and kivmerge-cli, which runs
the same merge from scripts and lists the items and categories of a library,
as text or JSON.")

include(CPack)
