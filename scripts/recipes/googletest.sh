recipe() {
    cmake_install /usr/src/googletest -DCMAKE_CXX_STANDARD=20 -Dgtest_disable_pthreads=ON
}
