# SPDX-License-Identifier: MIT
# Run by cpack on the staged files, before the DEB generator moves the debug
# symbols out: takes the .comment section out of the programs.
file(GLOB Programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/usr/bin/*")
foreach(Program IN LISTS Programs)
    execute_process(COMMAND ${CPACK_KIVMERGE_OBJCOPY} --remove-section=.comment ${Program}
        RESULT_VARIABLE Result)
    if(NOT Result EQUAL 0)
        message(FATAL_ERROR "objcopy --remove-section=.comment ${Program} failed")
    endif()
endforeach()
