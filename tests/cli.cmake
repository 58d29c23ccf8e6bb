# SPDX-License-Identifier: MIT
# kivmerge-cli is tested as scripts use it: the real binary, run on libraries
# the tests write.
if(TARGET kivmerge-cli)
    kivmerge_add_test(tst_cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cli.cpp)
    target_compile_definitions(tst_cli PRIVATE KIVMERGE_CLI="$<TARGET_FILE:kivmerge-cli>")
    add_dependencies(tst_cli kivmerge-cli)
endif()
