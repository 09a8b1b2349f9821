package=libpng1.6
needs=(zlib)

recipe() {
    cmake_install . -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}
