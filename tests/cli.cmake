# kivmerge-cli is tested as scripts use it: the real binary, run on libraries
# the tests write.
if(TARGET kivmerge-cli)
    # Preloaded into kivmerge-cli: no unnamed temporary files, a signal mid-save.
    add_library(kivmerge_save_shim MODULE ${CMAKE_CURRENT_LIST_DIR}/SaveShim.cpp)
    target_link_libraries(kivmerge_save_shim PRIVATE ${CMAKE_DL_LIBS})

    kivmerge_add_test(tst_cli SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cli.cpp)
    target_compile_definitions(tst_cli PRIVATE KIVMERGE_CLI="$<TARGET_FILE:kivmerge-cli>"
        KIVMERGE_SAVE_SHIM="$<TARGET_FILE:kivmerge_save_shim>")
    add_dependencies(tst_cli kivmerge-cli kivmerge_save_shim)
endif()
