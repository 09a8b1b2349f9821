/*
 * Decodes image files and hands their pages to the caller one by one through callbacks. Both
 * entries wrap their source in a ByteStore, and DecodePages picks a decoder by the signature and
 * passes it to PageReceiver. Only TIFF can yield several pages; every other format counts as one.
 */
#include <functional>

#include "entry_support.h"
#include "raster/coders.h"
#include "raster/file.h"
#include "raster/tiff_reader.h"

namespace {

struct PageReceiver {
    void* context;
    QVIMG_PageCountCallback pageCount;
    QVIMG_PageImageCallback pageImage;
    QVIMG_CancelQuery cancel;

    // The count comes first, then for each page the question whether to cancel, the decoding and
    // the delivery. A page is decoded only when its turn comes and is freed after its callback, so
    // the receiver must copy what it wants to keep.
    void Receive(int count, const std::function<NewDib(int index)>& readPage) const {
        RequireArgument(pageImage);
        if (pageCount) ObeyCallback(pageCount(context, count));
        for (int index = 0; index < count; ++index) {
            if (cancel) ObeyCallback(cancel());
            const NewDib page = readPage(index);
            ObeyCallback(pageImage(context, page.block.data(), page.block.size(), index));
        }
    }
};

// A TIFF is read piece by piece; the other decoders want the whole file, which `wholeFile` is then asked for.
template <class WholeFile>
void DecodePages(ByteStore& store, WholeFile wholeFile, const PageReceiver& receiver) {
    const std::string signature = ReadSignature(store);
    if (IsTiffSignature(signature)) {
        TiffReader reader(store);
        receiver.Receive(reader.PageCount(), [&](int index) { return reader.ReadPage(index); });
        // This runs after the last delivery, so the caller may already hold every page when it
        // fails.
        reader.CheckComplete();
    } else {
        const Decoder decode = FindDecoder(signature);
        if (!decode) throw ModuleError(QVIMG_NOT_AN_IMAGE, "not an image file");
        // The whole file is fetched only here, once a decoder is known and the caller has not
        // cancelled.
        receiver.Receive(1, [&](int) { return decode(wholeFile()); });
    }
}

}  // namespace

int32_t QVIMG_LoadMultiImage(const char* path, void* context, QVIMG_PageCountCallback pageCount,
                             QVIMG_PageImageCallback pageImage, QVIMG_CancelQuery cancel, const uint64_t*,
                             ModuleLogCallback log, uint32_t* lastError) {
    return RunDecoding({log, context, lastError}, QVIMG_DECODE_FAILED, [&] {
        RequireArgument(path);
        ModuleFile file(path, ModuleFile::Access::Read);
        DecodePages(file, [&] { return file.ReadAll(); }, {context, pageCount, pageImage, cancel});
    });
}

int32_t QVIMG_LoadMultiImageFromMem(const void* data, uint64_t size, void* context, QVIMG_PageCountCallback pageCount,
                                    QVIMG_PageImageCallback pageImage, QVIMG_CancelQuery cancel, const uint64_t*,
                                    ModuleLogCallback log, uint32_t* lastError) {
    return RunDecoding({log, context, lastError}, QVIMG_DECODE_FAILED, [&] {
        // The view refers to the caller's memory, which has to stay in place until the call
        // returns.
        const ByteView bytes = ArgumentBytes(data, size);
        ReadOnlyStore store(bytes);
        DecodePages(store, [&] { return bytes; }, {context, pageCount, pageImage, cancel});
    });
}
