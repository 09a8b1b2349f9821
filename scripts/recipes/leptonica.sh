package=leptonlib

# Pixels only: files are read and written by the codec module.
recipe() {
    cmake_install . -DSW_BUILD=OFF -DBUILD_PROG=OFF -DCMAKE_DISABLE_FIND_PACKAGE_{GIF,JPEG,PNG,TIFF,ZLIB,PkgConfig}=ON
}
