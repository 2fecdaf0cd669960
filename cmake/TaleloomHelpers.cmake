# Small helpers so that every target lists its sources explicitly.

# The tests' own sources are compiled without optimisation: the code they
# test is in the modules, optimised as the program is, and the test tables
# and fixtures then compile in about two thirds of the time (the suite runs
# as fast: its time goes in the modules, the platform and the waits).
function(taleloom_test_sources target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O0>)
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
