# Keeps the per-folder CMake files short: a library is every source under its folder.

# vorn_add_library(<name> DIR <dir> [DEPS <targets...>] [EXCLUDE <subfolders or files...>])
# EXCLUDE names paths relative to DIR that belong to other targets (a program's main.cpp,
# a folder that is a library of its own).
function(vorn_add_library name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}(/|$)")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# vorn_add_program(<name> SOURCES <files...> DEPS <targets...> [DESTINATION bin|libexec])
function(vorn_add_program name)
    cmake_parse_arguments(ARG "" "DESTINATION" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(ARG_DESTINATION STREQUAL "libexec")
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VORN_LIBEXEC_DIR})
    endif()
endfunction()

# vorn_add_test(<name> DIR <dir> DEPS <targets...> [GUI])
# One executable per test folder; every case becomes a CTest test named Suite.Case.
function(vorn_add_test name)
    cmake_parse_arguments(ARG "GUI" "DIR" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vorn_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE vorn_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE vorn_test_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # Tests that read files of the source tree (the documentation) find it wherever they run.
    target_compile_definitions(${name} PRIVATE VORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300
        ENVIRONMENT "VORN_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# vorn_add_bench(<name> SOURCES <files...> DEPS <targets...>): a Google Benchmark program in build/bench.
function(vorn_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vorn_add_core_library(<area> DEPS <targets...>): the library vorn_core_<area> of the folder
# src/core/<area>, joined to vorn_core.
function(vorn_add_core_library area)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    vorn_add_library(vorn_core_${area} DIR ${CMAKE_CURRENT_SOURCE_DIR} DEPS ${ARG_DEPS})
    target_link_libraries(vorn_core INTERFACE vorn_core_${area})
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt of its own.
function(vorn_add_subdirectories)
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(entry ${entries})
        if(EXISTS ${entry}/CMakeLists.txt)
            add_subdirectory(${entry})
        endif()
    endforeach()
endfunction()
