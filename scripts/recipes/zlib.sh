package=zlib

# zlib's own builds leave minizip out, and its CMake build insists on a DLL.
recipe() {
    $cc -O2 -c ./*.c
    $triplet-ar rcs "$prefix/lib/libz.a" ./*.o
    cp zlib.h zconf.h "$prefix/include"

    cd contrib/minizip
    $cc -O2 -I../.. -c ioapi.c iowin32.c unzip.c zip.c
    $triplet-ar rcs "$prefix/lib/libminizip.a" ./*.o
    install -D -m 644 -t "$prefix/include/minizip" ioapi.h iowin32.h unzip.h zip.h
}
