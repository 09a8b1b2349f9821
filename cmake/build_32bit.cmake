# The 32-bit programs come from a build of their own, which scripts/build makes first. This build lays them into its
# bin/ as into a home, installs them with its own components, and runs their suites with its own.
set(files_32bit ZARUZ2.exe twain_32/TWAINDSM.DLL "twain_32/Virtual Scanner.ds")
foreach(file IN LISTS files_32bit)
    set(copy ${PROJECT_BINARY_DIR}/bin/${file})
    cmake_path(GET copy PARENT_PATH folder)
    add_custom_command(OUTPUT ${copy} DEPENDS ${CORVANTIS_32BIT_BUILD}/bin/${file}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${CORVANTIS_32BIT_BUILD}/bin/${file} ${copy})
    list(APPEND copies_32bit ${copy})
endforeach()
add_custom_target(programs_32bit ALL DEPENDS ${copies_32bit})
add_dependencies(product programs_32bit)

install(SCRIPT ${CORVANTIS_32BIT_BUILD}/cmake_install.cmake ALL_COMPONENTS)

file(WRITE ${PROJECT_BINARY_DIR}/tests_32bit.cmake "subdirs(\"${CORVANTIS_32BIT_BUILD}\")\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/tests_32bit.cmake)
