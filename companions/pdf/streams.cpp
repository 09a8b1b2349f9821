/*
 * Collects a stream's decoded data through a qpdf pipeline that stops with an exception once a
 * limit is passed, and reads dictionaries and arrays without assuming that an object has the
 * expected type.
 */
#include "pdf/streams.h"

#include <stdexcept>

#include <qpdf/Pl_Function.hh>

namespace pdf {

std::optional<std::string> ReadStream(QPDFObjectHandle stream, size_t limit) {
    if (!stream.isStream()) return std::nullopt;

    std::string data;
    bool tooLong = false;
    Pl_Function collector("stream", nullptr, [&](const unsigned char* bytes, size_t size) {
        // qpdf flushes its filters after a failure, so only the first excess may throw.
        if (tooLong) return;
        // The data never exceeds the limit, so the subtraction cannot wrap: with 90 of 100 bytes
        // held, a block of 20 is refused.
        tooLong = size > limit - data.size();
        if (tooLong) throw std::length_error("the stream is too long");
        data.append(reinterpret_cast<const char*>(bytes), size);
    });
    bool decoded = false;
    const bool read = stream.pipeStreamData(&collector, &decoded, 0, qpdf_dl_specialized, /*suppress_warnings=*/true);
    // When nothing was decoded, the bytes may have come through still coded, as those of a JPEG do
    // at this decode level.
    if (!read || !decoded || tooLong) return std::nullopt;
    return data;
}

QPDFObjectHandle Entry(QPDFObjectHandle dictionary, const std::string& key) {
    return dictionary.isDictionary() ? dictionary.getKey(key) : QPDFObjectHandle::newNull();
}

std::vector<QPDFObjectHandle> Items(QPDFObjectHandle object) {
    if (object.isArray()) return object.getArrayAsVector();
    if (object.isNull()) return {};
    return {object};
}

}  // namespace pdf
