# Run by CTest (through the include file taleloom_discover_suites writes):
# lists the test suites of one GoogleTest program into SUITES_FILE and adds
# one CTest entry per suite. Listing again only when the program is newer
# than the list keeps repeated ctest runs quick.
#
# In: SUITES_EXE, SUITES_FILE, SUITES_PROPERTIES (a CMake list of property
# names and values for every entry).

function(_taleloom_write_suite_list)
    execute_process(COMMAND "${SUITES_EXE}" --gtest_list_tests
        RESULT_VARIABLE status
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        TIMEOUT 120)
    if(NOT status EQUAL 0)
        string(REPLACE "\n" " " errors "${errors}")
        file(WRITE "${SUITES_FILE}"
            "set(_taleloom_listing_error [==[failed (${status}): ${errors}]==])\n")
        return()
    endif()
    # Parameter values may hold ";", "\\" and brackets, which a CMake list
    # would not split at; suite names never do.
    string(REPLACE "[" "_" listing "${listing}")
    string(REPLACE "]" "_" listing "${listing}")
    string(REPLACE "\\" "_" listing "${listing}")
    string(REPLACE ";" "_" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
        # Suite lines start in the first column and end the name with a dot,
        # maybe followed by "  # TypeParam = ..."; test lines are indented.
        if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}")
            if(NOT suite MATCHES "(^|/)DISABLED_")
                list(APPEND suites "${suite}")
            endif()
        endif()
    endforeach()
    file(WRITE "${SUITES_FILE}" "set(_taleloom_suites [==[${suites}]==])\n")
endfunction()

if(NOT EXISTS "${SUITES_EXE}")
    # Not built (yet): nothing to run for it.
    return()
endif()
if(NOT EXISTS "${SUITES_FILE}" OR "${SUITES_EXE}" IS_NEWER_THAN "${SUITES_FILE}")
    _taleloom_write_suite_list()
endif()
set(_taleloom_suites "")
set(_taleloom_listing_error "")
include("${SUITES_FILE}")
get_filename_component(_taleloom_program "${SUITES_EXE}" NAME)
if(_taleloom_listing_error)
    # An entry that fails with the reason, so that the run shows it.
    add_test("${_taleloom_program}_NOT_LISTED" "${CMAKE_COMMAND}" -E false)
    message(WARNING "listing the tests of ${SUITES_EXE} ${_taleloom_listing_error}")
endif()
foreach(_taleloom_suite IN LISTS _taleloom_suites)
    # Two programs may have suites of one name; the later one's entry is
    # named after its program too.
    set(_taleloom_entry "${_taleloom_suite}")
    list(FIND TALELOOM_SUITE_ENTRIES "${_taleloom_entry}" _taleloom_found)
    if(NOT _taleloom_found EQUAL -1)
        set(_taleloom_entry "${_taleloom_suite}@${_taleloom_program}")
    endif()
    list(APPEND TALELOOM_SUITE_ENTRIES "${_taleloom_entry}")
    add_test("${_taleloom_entry}" "${SUITES_EXE}" "--gtest_filter=${_taleloom_suite}.*")
    set_tests_properties("${_taleloom_entry}" PROPERTIES ${SUITES_PROPERTIES})
endforeach()
