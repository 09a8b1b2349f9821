# The third-party libraries, as scripts/setup built them from scripts/recipes/.

# corvantis_import(TARGET HEADER file [SUFFIX folder] [LIBRARY name] [DEFINES ...] [LINKS ...])
# Declares a library that brings no usable CMake package.
function(corvantis_import target)
    cmake_parse_arguments(arg "" "HEADER;SUFFIX;LIBRARY" "DEFINES;LINKS" ${ARGN})
    find_path(headers ${arg_HEADER} PATH_SUFFIXES ${arg_SUFFIX} REQUIRED NO_CACHE)
    if(arg_LIBRARY)
        find_library(archive ${arg_LIBRARY} REQUIRED NO_CACHE)
        add_library(${target} STATIC IMPORTED)
        set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${archive})
    else()
        add_library(${target} INTERFACE IMPORTED)
    endif()
    target_include_directories(${target} INTERFACE ${headers})
    target_compile_definitions(${target} INTERFACE ${arg_DEFINES})
    target_link_libraries(${target} INTERFACE ${arg_LINKS})
endfunction()

set(OPENSSL_USE_STATIC_LIBS ON)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(zstd CONFIG REQUIRED)
find_package(GTest CONFIG REQUIRED)

corvantis_import(lib::json HEADER json/json.h LIBRARY jsoncpp)
corvantis_import(lib::utf8 HEADER utf8.h)
corvantis_import(lib::minizip HEADER minizip/unzip.h LIBRARY minizip LINKS ZLIB::ZLIB)
corvantis_import(lib::tiff HEADER tiffio.h LIBRARY tiff LINKS JPEG::JPEG ZLIB::ZLIB)
corvantis_import(lib::openjpeg HEADER openjpeg.h SUFFIX openjpeg-2.5 LIBRARY openjp2 DEFINES OPJ_STATIC)

# The rest serve only 64-bit programs, and scripts/setup builds them for those alone.
if(CORVANTIS_32BIT)
    return()
endif()
find_package(Freetype REQUIRED)
corvantis_import(lib::boost HEADER boost/version.hpp LINKS ws2_32 mswsock)
corvantis_import(lib::leptonica HEADER leptonica/allheaders.h LIBRARY leptonica-1.82.0)
corvantis_import(lib::tesseract HEADER tesseract/baseapi.h LIBRARY tesseract LINKS lib::leptonica)
corvantis_import(lib::zbar HEADER zbar.h LIBRARY zbar)
corvantis_import(lib::qpdf HEADER qpdf/QPDF.hh LIBRARY qpdf DEFINES POINTERHOLDER_TRANSITION=4
    LINKS JPEG::JPEG ZLIB::ZLIB OpenSSL::Crypto)
corvantis_import(lib::poppler HEADER PDFDoc.h SUFFIX poppler LIBRARY poppler
    LINKS Freetype::Freetype lib::openjpeg JPEG::JPEG ZLIB::ZLIB gdi32)
