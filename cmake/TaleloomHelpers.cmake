# Small helpers so that every target lists its sources explicitly.

# The tests' own sources are compiled without optimisation: the code they
# test is in the modules, optimised as the program is, and the test tables
# and fixtures then compile in about two thirds of the time (the suite runs
# as fast: its time goes in the modules, the platform and the waits).
# They are also compiled a few files at a time (unity build): most of a test
# file's compile time is the same GoogleTest, Qt and project headers, so the
# suites build in about a third of the time. Names in a test file's anonymous
# namespace must therefore not repeat another file's of the same executable
# (the compiler reports a redefinition); fixtures there are fine, hence the
# warning that is off.
function(taleloom_test_sources target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O0>
                                             -Wno-subobject-linkage)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
endfunction()

# taleloom_add_test(NAME <exe> LABEL <label> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable per subsystem, registered with CTest under a label.
function(taleloom_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    taleloom_test_sources(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE taleloom_core taleloom_platformtest GTest::gtest GTest::gtest_main
                          ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        TALELOOM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${T_LABEL})
endfunction()
