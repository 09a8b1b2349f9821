// Files of the formats that we read but do not write.
#pragma once

#include <string>

#include "foundation/base64.h"

// Three frames of 4 x 3 pixels: red, green and blue.
inline std::string SampleGif() {
    return Base64DecodeToString(
        "R0lGODdhBAADAIEAAP8AAAAAAAAAAAAAACwAAAAABAADAAAICAABCBxIUGBAACwAAAAABAADAIEA/wAAAAAAAAAAAAAICAABCBxI"
        "UGBAACwAAAAABAADAIEAAP8AAAAAAAAAAAAICAABCBxIUGBAADs=");
}

// 4 x 3 red pixels.
inline std::string SampleJpeg2000() {
    return Base64DecodeToString(
        "AAAADGpQICANCocKAAAAFGZ0eXBqcDIgAAAAAGpwMiAAAAAtanAyaAAAABZpaGRyAAAAAwAAAAQAAwcHAAAAAAAPY29scgEAAAAA"
        "ABAAAACbanAyY/9P/1EALwAAAAAABAAAAAMAAAAAAAAAAAAAAAQAAAADAAAAAAAAAAAAAwcBAQcBAQcBAf9SAAwAAAABAAAEBAAB"
        "/1wABEBA/2QAJQABQ3JlYXRlZCBieSBPcGVuSlBFRyB2ZXJzaW9uIDIuNS4w/5AACgAAAAAAIwAB/5PPtBACNFG/34AgCOybf9+A"
        "IAjsm3//2Q==");
}
