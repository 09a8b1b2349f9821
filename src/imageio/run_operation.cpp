// From a record back to the call that made it.
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"

// The small requests that several cases share are decoded up front, the larger ones only in their
// own case. Nothing is returned only for an operation that the switch does not know. An empty
// block means that the operation was run but has no data to give back; how it went is then found
// in the error state.
std::optional<GlobalBlock> CImageOperator::RunOperation(const SOperationParam& record) {
    const auto file = FromRecord<PathRequest>(record);
    const auto pair = FromRecord<TwoPathRequest>(record);
    const std::string folder = FromRecord<FolderRequest>(record).folder;

    // A count of 0 still travels as a packed number, while a missing value becomes an empty block,
    // so the receiver can tell the two apart.
    const auto asNumber = [](const auto& value) {
        return value ? PackRecord(static_cast<uint32_t>(*value)) : GlobalBlock();
    };
    // The argument is evaluated before the body runs, so the error code and text packed here are
    // those that the operation has just left behind.
    const auto withStatus = [this](const auto& data) { return PackRecord(GetErrorCode(), GetErrorText(), data); };

    switch (record.dwOperation) {
    case MemberId::LoadImage:
    case MemberId::LoadFile: return RunLoadFile(FromRecord<LoadRequest>(record));
    case MemberId::LoadImageFromBytesInProcess: {
        const auto load = FromRecord<LoadRequest>(record);
        LoadImageFromBytesInProcess(load.bytes, load.kind);
        break;
    }

    case MemberId::SaveAsBMP:
    case MemberId::SaveAsJPEG:
    case MemberId::SaveAsPNG:
    case MemberId::SaveAsGIF:
    case MemberId::SaveAsTIFF:
    case MemberId::SaveAsPDF: RunSave(record.dwOperation, FromRecord<SaveRequest>(record)); break;
    case MemberId::SaveFile: SaveFile(FromRecord<WriteRequest>(record)); break;
    case MemberId::SaveBlobToFile: {
        const auto write = FromRecord<WriteRequest>(record);
        SaveBlobToFile(write.path, write.bytes);
        break;
    }

    case MemberId::FileExists: FileExists(file.path); break;
    case MemberId::FolderExists: FolderExists(folder); break;
    case MemberId::KVTCopyFile: KVTCopyFile(pair.source, pair.destination); break;
    case MemberId::KVTDeleteFile: KVTDeleteFile(file.path); break;
    case MemberId::KVTDeleteFolder: KVTDeleteFolder(folder); break;
    // The other mode never travels.
    case MemberId::DeleteFileAndDir: DeleteFileAndDir(file.path, DeleteMode::ImageFiles); break;
    // A size that could not be found travels as an empty text next to the error code.
    case MemberId::GetFileSize: return withStatus(GetFileSize(file.path).value_or(""));
    case MemberId::EncodeAsBase64: return withStatus(EncodeAsBase64(file.path));

    case MemberId::TiffPageCount: return asNumber(TiffPageCount(file.path));
    case MemberId::MergeTiff: MergeTiff(pair.source, pair.destination); break;
    case MemberId::SplitTiff: return asNumber(SplitTiff(pair.source, pair.pagesPerFile, pair.destination));
    case MemberId::PDFPageCount: return asNumber(PDFPageCount(file.path, file.password));
    case MemberId::PDFType: return asNumber(PDFType(file.path, file.password));
    case MemberId::PDFRasterizationRequired: return asNumber(PDFRasterizationRequired(file.path, file.password));

    case MemberId::ShowFileDialog: {
        const auto chosen = ShowFileDialog(FromRecord<FileDialogRequest>(record));
        // Windows allows no "|" in a file name, so the joined text can be split again: two choices
        // become "a.png|b.png". No choice gives an empty text.
        return withStatus(chosen ? JoinStrings(*chosen, "|") : "");
    }
    case MemberId::GetSystemDefaultPrinter: return GlobalBlock::CopyOf(AsBytes(GetDefaultPrinterName()));
    default: return std::nullopt;
    }
    return GlobalBlock();
}

// A path that comes with its type is opened as it is, without a dialog.
GlobalBlock CImageOperator::RunLoadFile(const LoadRequest& request) {
    // Plain data is the one kind whose bytes are the answer. The other kinds load into this object
    // and return an empty block.
    if (request.kind == FileKind::kPlainData) return ReadFileData(request.path);

    const auto type = static_cast<ImageFileType>(request.kind);
    // Without a path or a definite type there is nothing to open directly, so LoadImage has to
    // settle what is missing.
    if (request.path.empty() || type == ImageFileType::Undetected || type == ImageFileType::ByExtension) {
        LoadImage(request.path, type, request.readOptions);
    } else if (CheckPathExists(request.path, PathType::File)) {
        // The kind for turning PDFs into images is still a PDF on disk, so it is opened as that
        // type.
        OpenFileOfType(request.path, request.kind == FileKind::kPdfToImages ? ImageFileType::Pdf : type,
                       request.readOptions);
    }
    return {};
}

// Takes its choices from the request, not from this object's settings, wherever the request
// carries them. The save methods return a bool that is dropped here, because the outcome is read
// from the error state.
void CImageOperator::RunSave(MemberId operation, const SaveRequest& request) {
    constexpr int32_t kFirst = 0;
    if (!AddStandIns(request.images)) return;

    switch (operation) {
    case MemberId::SaveAsBMP: SaveAsBMPFile(request.path, kFirst); break;
    case MemberId::SaveAsJPEG: SaveAsJPEGFile(request.path, kFirst, request.quality); break;
    case MemberId::SaveAsPNG: SaveAsPNGFile(request.path, kFirst); break;
    case MemberId::SaveAsTIFF:
        SaveAsTIFFFile(request.path, kAllImages, {request.compression, request.overwrite});
        break;
    case MemberId::SaveAsPDF: SaveAsPDFFile(request.path, kAllImages, {request.pdfSettings, request.pdfSources}); break;
    default: SaveAsGIF(request.path, kFirst); break;
    }
}
