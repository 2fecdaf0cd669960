# Small helpers so that every target lists its sources explicitly.

# taleloom_add_test(NAME <exe> LABEL <label> SOURCES <files...> [LIBS <libs...>])
# One GoogleTest executable per subsystem, registered with CTest under a label.
function(taleloom_add_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE taleloom_core taleloom_platformtest GTest::gtest GTest::gtest_main
                          ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE
        TALELOOM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${T_LABEL})
endfunction()
