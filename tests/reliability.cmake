# Reliability: hostile inputs with a bounded heap, what the fuzzer found, and
# saves that fail part-way or replace their own input.
kivmerge_add_test(tst_hostileinput
    SOURCES tst_hostileinput.cpp AllocationMeter.cpp AllocationMeter.h
        HostileLibraries.cpp HostileLibraries.h LibraryRoundTrip.cpp LibraryRoundTrip.h)
target_compile_definitions(tst_hostileinput PRIVATE
    KIVMERGE_FUZZ_FINDINGS="${CMAKE_CURRENT_SOURCE_DIR}/fuzz-findings")

kivmerge_add_test(tst_savefaults SOURCES tst_savefaults.cpp)

# Kills kivmerge-cli part-way through merges; needs the real binary.
if(TARGET kivmerge-cli)
    kivmerge_add_test(tst_killedmerge SOURCES tst_killedmerge.cpp)
    target_compile_definitions(tst_killedmerge PRIVATE KIVMERGE_CLI="$<TARGET_FILE:kivmerge-cli>"
        KIVMERGE_SAVE_SHIM="$<TARGET_FILE:kivmerge_save_shim>")
    add_dependencies(tst_killedmerge kivmerge-cli kivmerge_save_shim)
endif()
