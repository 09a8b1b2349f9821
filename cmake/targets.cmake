# The kinds of target that the project has. Each takes every .cpp, .rc and .def file of its folder.

# Parsing windows.h and the standard library is most of the work of compiling a file, so it is done once.
add_library(precompiled OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp)
target_link_libraries(precompiled PRIVATE lib::json)
target_precompile_headers(precompiled PRIVATE <winsock2.h> <windows.h> <algorithm> <array> <atomic> <chrono>
    <condition_variable> <functional> <map> <memory> <mutex> <optional> <span> <string> <thread> <unordered_map>
    <vector> <json/json.h>)

function(corvantis_sources out folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.rc ${folder}/*.def)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(corvantis_use_precompiled target)
    target_link_libraries(${target} PRIVATE lib::json)
    target_precompile_headers(${target} REUSE_FROM precompiled)
endfunction()

# Adds each sub-folder of FOLDER that has a CMakeLists.txt.
function(corvantis_add_subdirectories folder)
    file(GLOB lists CONFIGURE_DEPENDS ${folder}/*/CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH subfolder)
        add_subdirectory(${subfolder})
    endforeach()
endfunction()

# corvantis_layer(TARGET FOLDER [LINK...]): one layer of the library.
function(corvantis_layer target folder)
    file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    if(NOT sources)
        add_library(${target} INTERFACE)
        target_link_libraries(${target} INTERFACE ${ARGN})
        return()
    endif()
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARGN})
    corvantis_use_precompiled(${target})
endfunction()

# All that a running host needs: what is shipped, and the simulators.
add_custom_target(product)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME product)

# Names a binary FILE (a path below bin/) and links it. A plain installation holds those that are SHIPPED.
function(corvantis_place_binary target)
    cmake_parse_arguments(arg "SHIPPED" "FILE" "SOURCES;LINKS" ${ARGN})
    cmake_path(GET arg_FILE PARENT_PATH folder)
    cmake_path(GET arg_FILE STEM LAST_ONLY stem)
    cmake_path(GET arg_FILE EXTENSION LAST_ONLY extension)
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${stem} SUFFIX ${extension}
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/${folder}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/${folder})
    if(NOT arg_SOURCES)
        corvantis_sources(arg_SOURCES ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    target_sources(${target} PRIVATE ${arg_SOURCES})
    target_link_libraries(${target} PRIVATE ${arg_LINKS})
    corvantis_use_precompiled(${target})
    if(arg_SHIPPED)
        install(TARGETS ${target} DESTINATION ./${folder})
        add_dependencies(product ${target})
    elseif(CMAKE_CURRENT_SOURCE_DIR MATCHES "/simulators/[^/]+$")
        install(TARGETS ${target} DESTINATION ./${folder} COMPONENT simulators EXCLUDE_FROM_ALL)
        add_dependencies(product ${target})
    endif()
endfunction()

# corvantis_program(TARGET FILE name.exe [SHIPPED] [SOURCES ...] [LINKS ...]): a program that starts at wmain.
function(corvantis_program target)
    add_executable(${target})
    target_link_options(${target} PRIVATE -municode)
    corvantis_place_binary(${target} ${ARGN})
endfunction()

# corvantis_module(TARGET FILE name.dll [SHIPPED] [SOURCES ...] [LINKS ...]): a DLL that is loaded at run time and
# exports only what its .def file or __declspec(dllexport) names.
function(corvantis_module target)
    add_library(${target} MODULE)
    target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols)
    # Those who load a 32-bit module look its __stdcall functions up by their plain names, as DS_Entry.
    if(CORVANTIS_32BIT)
        target_link_options(${target} PRIVATE -Wl,--kill-at)
    endif()
    corvantis_place_binary(${target} ${ARGN})
endfunction()

# corvantis_version(TARGET VERSION DESCRIPTION): gives a binary its version resource. VERSION is like 1.2.0.0.
function(corvantis_version target version description)
    string(REPLACE "." "," numbers ${version})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${target}_version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
endfunction()
