package=qpdf
needs=(zlib libjpeg openssl)

recipe() {
    cmake_configure . -DREQUIRE_CRYPTO_OPENSSL=ON -DUSE_IMPLICIT_CRYPTO=OFF -DBUILD_DOC=OFF
    cmake --build _build -j "$jobs" --target libqpdf
    cp _build/libqpdf/libqpdf.a "$prefix/lib"
    cp -r include/qpdf "$prefix/include"
}
