package=libjpeg-turbo

recipe() {
    cmake_install . -DENABLE_SHARED=OFF -DREQUIRE_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
}
