package=tiff
needs=(zlib libjpeg)

recipe() {
    cmake_install . -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF
    # Its own package files name targets that only its own build knows; CMake's FindTIFF does better without them.
    rm -rf "$prefix/lib/cmake"
}
