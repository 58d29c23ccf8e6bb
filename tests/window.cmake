# SPDX-License-Identifier: MIT
# The main window, on the offscreen platform.
if(TARGET kivmerge_window)
    kivmerge_add_test(tst_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window.cpp
        LIBRARIES kivmerge_window)
endif()
