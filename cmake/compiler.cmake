set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

include_directories(${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)

# Without contraction, pixel arithmetic gives the same bytes on every processor.
set(cxx_options -Wall -Wextra -Werror -Wno-missing-field-initializers -ffp-contract=off -fopenmp -Wa,-mbig-obj)
# A 32-bit program computes in SSE registers as a 64-bit one does, which gives the same pixels, and realigns its stack
# for them when a driver calls it with less than 16-byte alignment.
if(CORVANTIS_32BIT)
    list(APPEND cxx_options -msse2 -mfpmath=sse -mstackrealign)
endif()
if(CORVANTIS_CHECKED)
    list(APPEND cxx_options -D_GLIBCXX_ASSERTIONS -fsanitize=undefined -fsanitize-undefined-trap-on-error)
endif()
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${cxx_options}>")

# Static, so that no DLL of the compiler has to travel with the product.
add_link_options(-static -fopenmp -Wl,--nxcompat,--dynamicbase)
if(CORVANTIS_32BIT)
    # Under 64-bit Windows a 32-bit worker may then use 4 GiB, which a few full-size colour pages need.
    add_link_options(-Wl,--large-address-aware)
else()
    add_link_options(-Wl,--high-entropy-va)
endif()
