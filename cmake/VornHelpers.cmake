# Keeps the per-folder CMake files short: a library is every source under its folder.

# vorn_add_library(<name> DIR <dir> [PUBLIC_DEPENDS <targets...>] [DEPENDS <targets...>]
#                  [EXCLUDE <subfolders or files...>])
# PUBLIC_DEPENDS are the libraries whose types the library's headers show (other Vorn libraries,
# Qt): its dependents compile and link against them too. DEPENDS are used only inside its sources
# (SQLite, OpenSSL, libacl, libblkid, libudev...): dependents don't get their headers or flags,
# and only the final link sees them. EXCLUDE names paths relative to DIR that belong to other
# targets (a program's main.cpp, a folder that is a library of its own).
function(vorn_add_library name)
    cmake_parse_arguments(ARG "" "DIR" "PUBLIC_DEPENDS;DEPENDS;EXCLUDE" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vorn_add_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}"
                            " (dependencies are PUBLIC_DEPENDS or DEPENDS)")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    foreach(excluded ${ARG_EXCLUDE})
        list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}(/|$)")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPENDS} PRIVATE ${ARG_DEPENDS})
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# vorn_add_program(<name> SOURCES <files...> DEPS <targets...> [DESTINATION bin|libexec])
# The program is built into, and installed to, <prefix>/bin or <prefix>/libexec/vorn.
function(vorn_add_program name)
    cmake_parse_arguments(ARG "" "DESTINATION" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    if(ARG_DESTINATION STREQUAL "libexec")
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VORN_LIBEXEC_DIR})
        install(TARGETS ${name} RUNTIME DESTINATION libexec/vorn)
    else()
        install(TARGETS ${name} RUNTIME DESTINATION bin)
    endif()
endfunction()

# vorn_add_test(<name> DIR <dir> DEPS <targets...> [ENVIRONMENT <NAME=value...>] [GUI])
# One executable per test folder; every case becomes a CTest test named Suite.Case. Each test runs
# with VORN_BUILD_DIR and VORN_SOURCE_DIR (tests that read files of the source tree, such as the
# documentation, find it wherever they run) and the given ENVIRONMENT.
function(vorn_add_test name)
    cmake_parse_arguments(ARG "GUI" "DIR" "DEPS;ENVIRONMENT" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE vorn_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE vorn_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE vorn_test_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS
        PROPERTIES TIMEOUT 300)
    # gtest_discover_tests flattens its PROPERTIES into one list, so an ENVIRONMENT of more than
    # one variable would come apart into property names. The environment is set instead by a
    # file CTest includes after the discovered tests, with the list kept whole in one argument.
    set(environment "VORN_BUILD_DIR=${CMAKE_BINARY_DIR}" "VORN_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
        ${ARG_ENVIRONMENT})
    set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(WRITE ${environment_file}
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# vorn_add_bench(<name> SOURCES <files...> DEPS <targets...>): a Google Benchmark program in build/bench.
function(vorn_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vorn_add_core_library(<area> [PUBLIC_DEPENDS <targets...>] [DEPENDS <targets...>]): the
# library vorn_core_<area> of the folder src/core/<area>, joined to vorn_core.
function(vorn_add_core_library area)
    vorn_add_library(vorn_core_${area} DIR ${CMAKE_CURRENT_SOURCE_DIR} ${ARGN})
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
