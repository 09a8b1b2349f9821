// The arguments of each operation that travels, and the fields of the record that carry them, listed once for both
// ends:
//
//     service:  TryOperationInNewProcess(ToRecord(MemberId::KVTCopyFile, TwoPathRequest{from, to}));
//     worker:   const auto request = FromRecord<TwoPathRequest>(record);
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/image_file_type.h"
#include "imageio/operation_record.h"
#include "imaging/image.h"

// The kinds of loads and writes that are no ImageFileType.
namespace FileKind {
inline constexpr uint32_t kModulePackage = 100;
inline constexpr uint32_t kOcrLanguagePackage = 101;
inline constexpr uint32_t kAddOnPackage = 102;
inline constexpr uint32_t kPdfToImages = 4096;
inline constexpr uint32_t kPlainData = 5000;
inline constexpr uint32_t kFileChunk = 32767;
}  // namespace FileKind

// FileExists, KVTDeleteFile, GetFileSize, EncodeAsBase64, TiffPageCount; with the password also PDFPageCount, PDFType
// and PDFRasterizationRequired.
struct PathRequest {
    std::string path;
    std::string password;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.path, record.szPath);
        bind(self.password, record.szText1);
    }
};

// FolderExists, KVTDeleteFolder.
struct FolderRequest {
    std::string folder;

    static void Bind(auto bind, auto& self, auto& record) { bind(self.folder, record.szFolder); }
};

// KVTCopyFile, MergeTiff (the sources joined by ","), SplitTiff.
struct TwoPathRequest {
    std::string source;
    std::string destination;
    int32_t pagesPerFile = 0;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.source, record.szSource);
        bind(self.destination, record.szDestination);
        bind(self.pagesPerFile, record.dwArg7);
    }
};

enum class DeleteMode : uint32_t {
    Everything = 0,  // a file or a whole tree, in this process
    ImageFiles = 1,  // a file, or the image files in a tree
};

// DeleteFileAndDir.
struct DeleteRequest {
    std::string path;
    DeleteMode mode = DeleteMode::ImageFiles;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.path, record.szPath);
        bind(self.mode, record.dwArg6);
    }
};

// LoadFile and LoadImage (a path), LoadImageFromBytesInProcess (bytes).
struct LoadRequest {
    std::string path;
    ByteView bytes;
    uint32_t kind = 0;  // an ImageFileType, kPdfToImages or kPlainData
    std::string readOptions;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.path, record.szPath);
        bind(self.bytes, record.hData);
        bind(self.kind, record.dwKind);
        bind(self.readOptions, record.szReadOptions);
    }
};

// SaveAsBMP, SaveAsJPEG, SaveAsPNG, SaveAsTIFF, SaveAsPDF. The worker asks for the images one by one.
struct SaveRequest {
    std::string path;
    std::vector<int32_t> images;
    uint32_t compression = 0;
    uint16_t quality = 0;
    bool overwrite = true;
    std::string pdfSettings;
    std::string pdfSources;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.path, record.szPath);
        bind(self.images, record.pIndices);
        bind(self.compression, record.dwArg1);
        bind(self.quality, record.wQuality);
        bind(self.overwrite, record.dwArg8);
        bind(self.pdfSettings, record.szText4);
        bind(self.pdfSources, record.szText5);
    }
};

// SaveFile, SaveBlobToFile.
struct WriteRequest {
    std::string path;
    ByteView bytes;
    uint32_t kind = FileKind::kPlainData;  // an ImageFileType or a FileKind
    uint32_t offset = 0;                   // of these bytes in the file
    uint32_t total = 0;                    // the size of the file; 0 when these bytes are all of it

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.path, record.szPath);
        bind(self.bytes, record.hData);
        bind(self.kind, record.dwKind);
        bind(self.offset, record.dwArg12);
        bind(self.total, record.dwArg13);
    }
};

// ShowFileDialog.
struct FileDialogRequest {
    bool save = false;
    std::string filter = {};   // names and patterns in turn, separated by "|"
    uint32_t filterIndex = 0;  // from 1
    std::string defaultExtension;
    std::string initialPath;
    bool multiSelect = false;
    bool overwritePrompt = false;
    uint32_t flags = 0;     // OFN_... or FOS_...; 0 for the usual ones
    bool noEvents = false;  // the files chosen for opening are not announced

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.save, record.dwArg2);
        bind(self.filter, record.szText1);
        bind(self.filterIndex, record.dwArg3);
        bind(self.defaultExtension, record.szText2);
        bind(self.initialPath, record.szText3);
        bind(self.multiSelect, record.dwArg4);
        bind(self.overwritePrompt, record.dwArg5);
        bind(self.flags, record.dwArg6);
        bind(self.noEvents, record.dwArg9);
    }
};

// ---- The operations below are the worker's own: CImageOperator::RunOperation does not know them. ----

void BindRegion(auto bind, auto& region, auto& record) {
    bind(region.left, record.dwLeft);
    bind(region.top, record.dwTop);
    bind(region.right, record.dwRight);
    bind(region.bottom, record.dwBottom);
}

// The clipboard operations, which have no output, and ReadBarcode, whose output is a StatusAnswer.
struct ImageRequest {
    std::vector<int32_t> images;
    ByteView dib;
    RECT region = kWholeImage;  // counted from the top
    uint32_t barcodeFormats = 0;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.images, record.pIndices);
        bind(self.dib, record.hData);
        BindRegion(bind, self.region, record);
        bind(self.barcodeFormats, record.dwArg6);
    }
};

// Print. The worker asks for the images one by one.
struct PrintImagesRequest {
    std::vector<int32_t> images;
    bool showDialog = false;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.images, record.pIndices);
        bind(self.showDialog, record.dwArg10);
    }
};

// GetAddOnVersion. The output is the bare version text.
struct AddOnVersionRequest {
    std::string name;
    std::string modulePath;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.name, record.szPath);
        bind(self.modulePath, record.szSource);
    }
};

// SetOCRLanguage.
struct OcrLanguageRequest {
    std::string language;

    static void Bind(auto bind, auto& self, auto& record) { bind(self.language, record.szText7); }
};

// OCRRecognize, of files or else of images, which the worker asks for one by one. The options are the engine's to
// interpret. The output is a StatusAnswer.
struct OcrRequest {
    std::string path;
    std::vector<int32_t> images;
    RECT region = kWholeImage;
    std::string optionText;
    uint32_t optionA = 0;
    uint32_t optionD = 0;
    std::string language;
    uint32_t optionB = 0;
    uint32_t optionC = 0;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.path, record.szPath);
        bind(self.images, record.pIndices);
        BindRegion(bind, self.region, record);
        bind(self.optionText, record.szText6);
        bind(self.optionA, record.dwArg14);
        bind(self.optionD, record.dwArg15);
        bind(self.language, record.szText7);
        bind(self.optionB, record.dwArg16);
        bind(self.optionC, record.dwArg17);
    }
};

// Travels as OCRRecognize too, and differs from that in having both texts. The output is the predictor's bare text.
struct PredictorRequest {
    std::string method;
    std::string options;
    std::vector<int32_t> images;
    ByteView dib;

    bool IsPresent() const { return !method.empty() && !options.empty(); }

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.method, record.szText9);
        bind(self.options, record.szText8);
        bind(self.images, record.pIndices);
        bind(self.dib, record.hData);
    }
};

// OCRProRecognize. The output is a StatusAnswer. The input files of the request are files that a page named, which the
// worker reads through the handles that it judges, unless they are the service's own pages.
struct OcrProRequest {
    static constexpr char kInputFile[] = "inputFile";  // the request's member that lists its input files

    std::string input;
    std::string jobKey;
    std::string moduleName;
    bool inputsAreOwnPages = false;

    static void Bind(auto bind, auto& self, auto& record) {
        bind(self.input, record.szDestination);
        bind(self.jobKey, record.szSource);
        bind(self.moduleName, record.szPath);
        bind(self.inputsAreOwnPages, record.dwArg1);
    }
};

// The record and the request share the bytes that either of them views.
template <class Request>
SOperationParam ToRecord(MemberId operation, const Request& request) {
    SOperationParam record;
    record.dwOperation = operation;
    Request::Bind([]<class Field>(const auto& value, Field& field) { field = static_cast<Field>(value); }, request,
                  record);
    return record;
}

template <class Request>
Request FromRecord(const SOperationParam& record) {
    Request request{};
    Request::Bind([]<class Value>(Value& value, const auto& field) { value = static_cast<Value>(field); }, request,
                  record);
    return request;
}
