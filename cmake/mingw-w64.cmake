# Cross-compiles for Windows x86-64, or for 32-bit Windows where mingw-w64-i686.cmake sets corvantis_triplet first.
# The libraries' install folders arrive in CMAKE_PREFIX_PATH; nothing of the building machine's own headers or
# libraries can be found.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT corvantis_triplet)
    set(corvantis_triplet x86_64-w64-mingw32)
    set(CMAKE_SYSTEM_PROCESSOR AMD64)
endif()

set(CMAKE_C_COMPILER ${corvantis_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${corvantis_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${corvantis_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH} /usr/${corvantis_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
