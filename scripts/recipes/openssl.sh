package=openssl

recipe() {
    # The 32-bit assembly reaches its tables through a GOT, which the PE assembler cannot represent.
    local target=(mingw64)
    [[ $architecture == x86_64 ]] || target=(mingw no-asm)
    CC=gcc-posix ./Configure "${target[@]}" --cross-compile-prefix="$triplet-" --prefix="$prefix" --libdir=lib \
        no-shared no-tests no-module no-autoload-config
    make -j "$jobs" build_libs
    make install_dev
}
