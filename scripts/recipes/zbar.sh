package=zbar

# The image scanner only. ZBar's own build also wants windows, cameras and an iconv, which MinGW lacks: the header
# below declares the little that the QR decoder calls, and companions/barcode defines it.
recipe() {
    cat >"$prefix/include/iconv.h" <<'END'
#include <stddef.h>
typedef void* iconv_t;
iconv_t iconv_open(const char* to, const char* from);
size_t iconv(iconv_t converter, char** in, size_t* inLeft, char** out, size_t* outLeft);
int iconv_close(iconv_t converter);
END
    {
        printf '#define %s 1\n' HAVE_{ERRNO,INTTYPES,SYS_TIME,UNISTD}_H NO_STATS \
            ENABLE_{EAN,DATABAR,CODE128,CODE93,CODE39,CODABAR,I25,QRCODE}
        printf '#define %s 0\n' ENABLE_{PDF417,SQCODE} ZBAR_VERSION_{MAJOR,MINOR,PATCH}
    } >include/config.h

    $cc -O2 -DNDEBUG -Iinclude -Izbar -I"$prefix/include" -c zbar/qrcode/*.c \
        zbar/{config,error,symbol,image,refcnt,img_scanner,scanner,decoder}.c \
        zbar/decoder/{ean,databar,code128,code93,code39,codabar,i25,qr_finder}.c
    $triplet-ar rcs "$prefix/lib/libzbar.a" ./*.o
    cp -r include/zbar.h include/zbar "$prefix/include"
}
