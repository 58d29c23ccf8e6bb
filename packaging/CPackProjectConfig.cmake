# SPDX-License-Identifier: MIT
# Read by cpack: the files of the packages carry the date of the newest
# changelog entry rather than the time of the build, unless the caller set one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_KIVMERGE_SOURCE_DATE_EPOCH})
endif()
