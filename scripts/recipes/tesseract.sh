package=tesseract
needs=(leptonica)

recipe() {
    cmake_configure . -DSW_BUILD=OFF -DBUILD_TRAINING_TOOLS=OFF -DGRAPHICS_DISABLED=ON -DOPENMP_BUILD=OFF \
        -DDISABLE_{ARCHIVE,CURL,TIFF}=ON -DCMAKE_DISABLE_FIND_PACKAGE_{TIFF,LibArchive,CURL}=ON \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
    cmake --build _build -j "$jobs" --target libtesseract
    cp _build/libtesseract*.a "$prefix/lib/libtesseract.a"
    install -D -m 644 -t "$prefix/include/tesseract" include/tesseract/*.h _build/include/tesseract/version.h
}
