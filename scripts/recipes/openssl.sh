package=openssl

recipe() {
    CC=gcc-posix ./Configure mingw64 --cross-compile-prefix="$triplet-" --prefix="$prefix" --libdir=lib \
        no-shared no-tests no-module no-autoload-config
    make -j "$jobs" build_libs
    make install_dev
}
