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
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()

# taleloom_add_test(NAME <exe> LABEL <label> SOURCES <files...> [LIBS <libs...>]
#                   [COST <weight>])
# One GoogleTest executable per subsystem, registered with CTest under a label.
function(taleloom_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL;COST" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    taleloom_test_sources(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE taleloom_core taleloom_platformtest GTest::gtest taleloom_testmain
                          ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        TALELOOM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    taleloom_discover_suites(${T_NAME} LABELS ${T_LABEL} COST ${T_COST})
endfunction()

# taleloom_discover_suites(<target> [LABELS <label>] [ENVIRONMENT <var=value>...]
#                          [TIMEOUT <seconds>] [COST <weight>])
# Registers one CTest entry per GoogleTest suite of <target> (listed when
# ctest runs, as gtest_discover_tests' PRE_TEST mode does). A process per
# suite rather than per test: the suites' fixtures (a platform, a window, a
# generated book) are set up once, and under the sanitizers the start of a
# process with Qt and a platform cost more than most tests. A suite whose
# tests were all skipped ends with testkit::kAllSkippedExitCode. COST puts
# the suites of slow programs (whole platforms, the whole program) first in
# a run that has no timings yet, so that a clean build's run does not end
# waiting on one of them alone.
function(taleloom_discover_suites target)
    cmake_parse_arguments(S "" "LABELS;TIMEOUT;COST" "ENVIRONMENT" ${ARGN})
    set(properties SKIP_RETURN_CODE 77)
    if(S_LABELS)
        list(APPEND properties LABELS ${S_LABELS})
    endif()
    if(S_ENVIRONMENT)
        list(JOIN S_ENVIRONMENT "\\;" environment)
        list(APPEND properties ENVIRONMENT "${environment}")
    endif()
    if(S_TIMEOUT)
        list(APPEND properties TIMEOUT ${S_TIMEOUT})
    endif()
    if(S_COST)
        list(APPEND properties COST ${S_COST})
    endif()
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(SUITES_EXE [==[$<TARGET_FILE:${target}>]==])
set(SUITES_FILE [==[${suites_file}]==])
set(SUITES_PROPERTIES [==[${properties}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/TaleloomSuiteList.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
