package=openjpeg2

recipe() {
    cmake_install . -DBUILD_CODEC=OFF
}
