// One operation's use of the codec module; private to the bodies of CImaging.
#pragma once

#include <corvantis/codec.h>

#include "addons/codec_front.h"
#include "addons/module_entry.h"

struct CodecEntries {
    ModuleUse module;
    MODULE_ENTRY(QVIMG_LoadMultiImage);
    MODULE_ENTRY(QVIMG_LoadMultiImageFromMem);
    MODULE_ENTRY(RGBAtoDIB);
    MODULE_ENTRY(QVIMG_GetDIBMetaData);
    MODULE_ENTRY(DIBChangeBitDepth);
    MODULE_ENTRY(QVIMG_SaveDIBToBmp);
    MODULE_ENTRY(QVIMG_SaveDIBToJpeg);
    MODULE_ENTRY(QVIMG_SaveDIBToPng);
    MODULE_ENTRY(QVIMG_TiffReaderCreateFromMem);
    MODULE_ENTRY(QVIMG_TiffReaderCreateFromFile);
    MODULE_ENTRY(QVIMG_TiffReaderGetPageCount);
    MODULE_ENTRY(QVIMG_TiffReaderReadPageImage);
    MODULE_ENTRY(QVIMG_TiffReaderGetLastError);
    MODULE_ENTRY(QVIMG_TiffReaderDestroy);
    MODULE_ENTRY(QVIMG_TiffWriterCreateFromMem);
    MODULE_ENTRY(QVIMG_TiffWriterCreateFromFile);
    MODULE_ENTRY(QVIMG_TiffWriterAppendPageFromDIB);
    MODULE_ENTRY(QVIMG_TiffWriterGetMemDocument);
    MODULE_ENTRY(QVIMG_TiffWriterGetLastError);
    MODULE_ENTRY(QVIMG_TiffWriterGetPageCount);
    MODULE_ENTRY(QVIMG_TiffWriterDestroy);
    MODULE_ENTRY(QVIMG_TiffWriterSetAsciiTag);
    MODULE_ENTRY(QVIMG_TiffWriterSetByteTag);
    MODULE_ENTRY(QVIMG_TiffWriterMergeFile);
    MODULE_ENTRY(QVIMG_TiffWriterMergeMem);
    MODULE_ENTRY(MergeTiffFiles);
    MODULE_ENTRY(SplitTiffFile);

    bool CanDecode() const { return QVIMG_LoadMultiImage && QVIMG_LoadMultiImageFromMem && RGBAtoDIB; }

    bool CanReadTiff() const {
        return QVIMG_TiffReaderCreateFromMem && QVIMG_TiffReaderCreateFromFile && QVIMG_TiffReaderGetPageCount &&
               QVIMG_TiffReaderReadPageImage && QVIMG_TiffReaderGetLastError && QVIMG_TiffReaderDestroy;
    }

    bool CanWriteTiff() const {
        return QVIMG_TiffWriterCreateFromMem && QVIMG_TiffWriterCreateFromFile && QVIMG_TiffWriterAppendPageFromDIB &&
               QVIMG_TiffWriterGetMemDocument && QVIMG_TiffWriterGetLastError && QVIMG_TiffWriterGetPageCount &&
               QVIMG_TiffWriterDestroy && QVIMG_TiffWriterSetAsciiTag && QVIMG_TiffWriterSetByteTag &&
               QVIMG_TiffWriterMergeFile && QVIMG_TiffWriterMergeMem;
    }
};

// Loads the module, and at its end makes `lastError` the thread's last error.
class CImaging::Call {
public:
    explicit Call(CImaging& front);
    ~Call() { ::SetLastError(lastError); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    const CodecEntries& Entries() const { return m_entries; }
    const CodecEntries* operator->() const { return &m_entries; }

    // False, with the front's error text set, unless the module is there and the operation's entries are `present`.
    bool Require(bool present, std::string_view nameInErrorText);

    uint32_t lastError = 0;

private:
    CImaging& m_front;
    LoadedAddOn m_module;
    CodecEntries m_entries;
};

int32_t LogFromCodec(void* context, int32_t level, const char* text);
