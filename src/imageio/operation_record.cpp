#include "imageio/operation_record.h"

#include <algorithm>

#include "foundation/string_utils.h"

namespace {

// The output has no length of its own: the sequence number stands between the two.
bool OutputBytes(FieldWriter&, CMemBuffer& buffer, ByteView output, uint32_t /*size*/) {
    return buffer.Write(output);
}

bool OutputBytes(FieldReader&, CMemBuffer& buffer, ByteView& output, uint32_t size) {
    const auto bytes = buffer.ReadView(size);
    output = bytes.value_or(ByteView());
    return bytes.has_value();
}

template <class Io>
bool ResultFields(CMemBuffer& buffer, auto& result) {
    Io io(buffer);
    if (!io(result.echo, result.code, result.subCode, fields::As<uint32_t>(result.hasPdfInfo))) return false;
    if (result.hasPdfInfo && !io(result.pdfInfo)) return false;

    auto size = static_cast<uint32_t>(result.output.size());
    if (!io(result.result1, result.result2, size)) return false;
    if (size != 0 && !(io(result.sequence) && OutputBytes(io, buffer, result.output, size) && io(result.outputName))) {
        return false;
    }
    return io(result.errorDetail, result.loadSourceInfo);
}

}  // namespace

bool IsNonScanTask(MemberId operation) {
    using enum MemberId;
    // clang-format off
    static constexpr MemberId kNonScanTasks[] = {
        LoadImage, LoadFile, LoadImageFromBytesInProcess, ShowFileDialog,
        SaveAsBMP, SaveAsJPEG, SaveAsTIFF, SaveAsPNG, SaveAsPDF, SaveAsGIF, SaveFile, SaveBlobToFile,
        EncodeImage, DecodeImage,
        CopyToClipboard, CutToClipboard, CropToClipboard, CutFrameToClipboard, LoadDibFromClipboard,
        FileExists, FolderExists, KVTCopyFile, KVTDeleteFile, KVTDeleteFolder, DeleteFileAndDir,
        GetFileSize, EncodeAsBase64,
        TiffPageCount, SplitTiff, MergeTiff, PDFPageCount, SplitPDF, MergePDF, PDFType, PDFRasterizationRequired,
        ReadBarcode, OCRRecognize, OCRProRecognize, SetOCRLanguage,
        GetAddOnVersion, Print, GetSystemDefaultPrinter,
    };
    // clang-format on
    return std::ranges::find(kNonScanTasks, operation) != std::end(kNonScanTasks);
}

bool MakesLastingChange(MemberId operation) {
    using enum MemberId;
    static constexpr MemberId kChanges[] = {
        SaveAsBMP, SaveAsJPEG,     SaveAsTIFF,  SaveAsPNG,     SaveAsPDF,       SaveAsGIF,
        SaveFile,  SaveBlobToFile, KVTCopyFile, KVTDeleteFile, KVTDeleteFolder, DeleteFileAndDir,
        SplitTiff, MergeTiff,      SplitPDF,    MergePDF,      Print,
    };
    return std::ranges::find(kChanges, operation) != std::end(kChanges);
}

bool SOperatorState::ModulePath(FieldWriter& io, const std::string& path) {
    char field[MAX_PATH];
    CopyToFixedText(field, path);
    return io(field);
}

bool SOperatorState::ModulePath(FieldReader& io, std::string& path) {
    char field[MAX_PATH];
    if (!io(field)) return false;
    path = field;
    return true;
}

GlobalBlock PackOperationResult(const SOperationResult& result) {
    CMemBuffer buffer;
    return ResultFields<FieldWriter>(buffer, result) ? buffer.Detach() : GlobalBlock();
}

std::optional<SOperationResult> UnpackOperationResult(ByteView reply) {
    CMemBuffer buffer(reply);
    SOperationResult result;
    if (!ResultFields<FieldReader>(buffer, result)) return std::nullopt;
    return result;
}

GlobalBlock PackStatusAnswer(ErrorCode code, std::string_view text, ByteView data) {
    CMemBuffer buffer;
    return WriteFields(buffer, code, text) && buffer.Write(data) ? buffer.Detach() : GlobalBlock();
}

std::optional<StatusAnswer> UnpackStatusAnswer(ByteView output) {
    CMemBuffer buffer(output);
    StatusAnswer answer;
    if (!ReadFields(buffer, answer.code, answer.text)) return std::nullopt;
    answer.data = GlobalBlock::CopyOf(output.subspan(buffer.GetPosition()));
    if (!answer.data) return std::nullopt;
    return answer;
}
