# Cross-compiles for 32-bit Windows: the scan worker for 32-bit drivers, and what it needs.
set(corvantis_triplet i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
