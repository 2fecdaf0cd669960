# One static library per subsystem folder, and a check that keeps each
# folder to the floors below it.
#
# taleloom_add_module(<name> [QT] [DEPENDS <modules...>] [LIBS <targets...>]
#                     SOURCES <files...>)
#
# Makes the library taleloom_<name> from the sources of the current folder
# (a subsystem folder, or its ui/ folder with QT: built with Qt and moc). DEPENDS names the
# modules (without the taleloom_ prefix) it builds on; they are linked, and
# their folders, with everything they build on in turn, are the only ones the
# module's files may include from. LIBS are outside libraries, linked
# privately. A file that includes from any other folder of the project stops
# the build with the name of the include.

set(TALELOOM_TOP_FOLDERS
    support book protocol web services editor publishing library preview account shell launcher
    platform tools)

# The folders a module may include from: its own and those of its modules,
# following DEPENDS all the way down.
function(_taleloom_allowed_folders out)
    set(result "")
    foreach(dep IN LISTS ARGN)
        if(NOT TARGET taleloom_${dep})
            message(FATAL_ERROR "module ${dep} is not defined yet: define the lower floors first")
        endif()
        get_target_property(folders taleloom_${dep} TALELOOM_ALLOWED_FOLDERS)
        list(APPEND result ${folders})
    endforeach()
    list(REMOVE_DUPLICATES result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Adds to `target` a build step that checks the includes of every source and
# header in `folder` (relative to the project; with RECURSIVE its subfolders
# too) against the `allowed` folders ("editor", "editor/ui", ...).
function(taleloom_check_includes target folder)
    cmake_parse_arguments(C "RECURSIVE" "" "ALLOWED" ${ARGN})
    set(dir "${PROJECT_SOURCE_DIR}/${folder}")
    if(C_RECURSIVE)
        file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    else()
        file(GLOB files CONFIGURE_DEPENDS "${dir}/*.h" "${dir}/*.cpp")
    endif()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked")
    string(REPLACE ";" "," allowed_arg "${C_ALLOWED}")
    string(REPLACE ";" "," tops_arg "${TALELOOM_TOP_FOLDERS}")
    add_custom_command(
        OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" "-DMODULE=${target}" "-DFOLDER=${folder}"
                "-DRECURSIVE=${C_RECURSIVE}" "-DALLOWED=${allowed_arg}" "-DTOPS=${tops_arg}"
                "-DROOT=${PROJECT_SOURCE_DIR}" "-DSTAMP=${stamp}"
                -P "${PROJECT_SOURCE_DIR}/cmake/CheckModuleIncludes.cmake"
        DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/CheckModuleIncludes.cmake"
        COMMENT "Checking the includes of ${folder}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS "${stamp}")
    add_dependencies(${target} ${target}_includes)
endfunction()

function(taleloom_add_module name)
    cmake_parse_arguments(M "QT" "" "DEPENDS;LIBS;SOURCES" ${ARGN})
    set(target taleloom_${name})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    add_library(${target} STATIC ${M_SOURCES})
    # Eight files at a time (unity build): most of a file's compile time is
    # the same standard, Qt and project headers, and the whole build takes a
    # quarter less. Names in a file's anonymous namespace must therefore not
    # repeat another file's of the same module; shared helpers live in a
    # header instead.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    list(TRANSFORM M_DEPENDS PREPEND taleloom_ OUTPUT_VARIABLE dep_targets)
    target_link_libraries(${target} PUBLIC ${dep_targets} PRIVATE taleloom_warnings ${M_LIBS})
    if(M_QT)
        set_target_properties(${target} PROPERTIES AUTOMOC ON)
        target_link_libraries(${target} PUBLIC Qt6::Widgets)
    endif()
    _taleloom_allowed_folders(allowed ${M_DEPENDS})
    list(APPEND allowed "${folder}")
    set_target_properties(${target} PROPERTIES TALELOOM_ALLOWED_FOLDERS "${allowed}")
    # support/ is one floor: its core, network and ui interface folders.
    if(folder STREQUAL "support")
        taleloom_check_includes(${target} "${folder}" RECURSIVE ALLOWED ${allowed})
    else()
        taleloom_check_includes(${target} "${folder}" ALLOWED ${allowed})
    endif()
endfunction()
