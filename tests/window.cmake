# The main window, on the offscreen platform.
if(TARGET kivmerge_window)
    kivmerge_add_test(tst_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_window.cpp
        LIBRARIES kivmerge_window)
    # The program itself, for what it does before it needs a display.
    add_dependencies(tst_window kivmerge)
    target_compile_definitions(tst_window PRIVATE
        KIVMERGE_PROGRAM="$<TARGET_FILE:kivmerge>"
        KIVMERGE_GERMAN_CATALOGUE="${PROJECT_SOURCE_DIR}/window/translations/kivmerge_de.ts")
endif()
