// Saving to files and working on files, behind the file gate.
#include <corvantis/pdf.h>

#include "client/twain_client.h"
#include "foundation/string_utils.h"

// ---- Saving ----

bool CTwainClient::SaveToFile(const std::string& path, const std::function<bool(const FileChoice&)>& save) {
    // All the saves below come through here. With the dialog on, the user's choice of a file
    // counts as consent, so no separate question is raised unless access was refused before. The
    // choice handed to `save` carries the dialog setting that the gate saw.
    const std::optional<FileChoice> file = PassFileGate(path, NamedPathUse::Destination, /*dialogIsConsent=*/true);
    if (!file) return false;
    // Comes after the gate, so that a refused save reports no start.
    ReportStart();
    return save(*file);
}

bool CTwainClient::SaveAsBMP(const std::string& path, int32_t number) {
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsBMPFile(file, number); });
}

bool CTwainClient::SaveAsJPEG(const std::string& path, int32_t number) {
    // The quality is read when the save runs, thus after the gate and any question to the user.
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsJPEGFile(file, number, GetJPEGQuality()); });
}

bool CTwainClient::SaveAsPNG(const std::string& path, int32_t number) {
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsPNGFile(file, number); });
}

bool CTwainClient::SaveAsGIF(const std::string& path, int32_t number) {
    // The base's writer takes the file choice. This class's own SaveAsGIF takes a path and would
    // lead back to the gate.
    return SaveToFile(path, [&](const FileChoice& file) { return Base::SaveAsGIF(file, number); });
}

bool CTwainClient::SaveAsTIFF(const std::string& path, int32_t number) {
    // The braces make a list of one from the parameter itself. It stays valid because SaveToFile
    // calls the lambda before this method returns.
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsTIFFFile(file, {&number, 1}); });
}

bool CTwainClient::SaveAsPDF(const std::string& path, int32_t number) {
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsPDFFile(file, {&number, 1}); });
}

bool CTwainClient::SaveAllAsMultiPageTIFF(const std::string& path) {
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsTIFFFile(file, kAllImages); });
}

bool CTwainClient::SaveAllAsPDF(const std::string& path) {
    return SaveToFile(path, [&](const FileChoice& file) { return SaveAsPDFFile(file, kAllImages); });
}

bool CTwainClient::SaveSelectedImagesAsMultiPageTIFF(const std::string& path, std::string_view indexList) {
    // The list is resolved before the gate, so an unreadable one fails without a question to the
    // user. An empty text stands for the selected images or, without a selection, the current one.
    const std::optional<std::vector<int32_t>> images = ResolveIndexList(indexList);
    if (!images) return false;
    // This save alone sets the overwrite option; the other TIFF saves leave it at its default.
    return SaveToFile(path,
                      [&](const FileChoice& file) { return SaveAsTIFFFile(file, *images, {.overwrite = false}); });
}

bool CTwainClient::SaveSelectedImagesAsMultiPagePDF(const std::string& path, std::string_view indexList) {
    const std::optional<std::vector<int32_t>> images = ResolveIndexList(indexList);
    return images && SaveToFile(path, [&](const FileChoice& file) { return SaveAsPDFFile(file, *images); });
}

bool CTwainClient::SaveBlobToFile(const std::string& path, ByteView bytes) {
    return SaveToFile(path, [&](const FileChoice& file) { return Base::SaveBlobToFile(file.path, bytes); });
}

// ---- Files as they are ----

// The destination is a full path or a name beside the source, which the copy itself checks.
bool CTwainClient::KVTCopyFile(const std::string& source, const std::string& destination) {
    // The base's copy runs only if the source was admitted.
    return CheckFileAccess(source, NamedPathUse::File) && Base::KVTCopyFile(source, destination);
}

std::optional<std::string> CTwainClient::GetFileSize(const std::string& path) {
    // No value can mean a refused path as well as a size that the base could not give.
    return CheckFileAccess(path, NamedPathUse::File) ? Base::GetFileSize(path) : std::nullopt;
}

GlobalBlock CTwainClient::EncodeAsBase64(const std::string& path) {
    return CheckFileAccess(path, NamedPathUse::File) ? Base::EncodeAsBase64(path) : GlobalBlock();
}

// ---- Documents ----

std::optional<uint32_t> CTwainClient::TiffPageCount(const std::string& path) {
    return CheckFileAccess(path, NamedPathUse::File) ? Base::TiffPageCount(path) : std::nullopt;
}

bool CTwainClient::MergeTiff(const std::string& sources, const std::string& destination) {
    // The destination is checked first, then each source in the order of the list: "a,b" is
    // checked as "a" and "b", and the first refusal ends the check. The merge starts only when all
    // have passed, so a refused source leaves the destination unwritten.
    return CheckFileAccess(destination, NamedPathUse::Destination) &&
           AdmitNamedPaths(SplitString(sources, ','), NamedPathUse::File) && Base::MergeTiff(sources, destination);
}

std::optional<uint32_t> CTwainClient::SplitTiff(const std::string& source, int32_t pagesPerFile,
                                                const std::string& destination) {
    if (!CheckFileAccess(source, NamedPathUse::File)) return std::nullopt;
    // The access check was made for the source, so here only the form of the path is judged: a
    // relative destination fails with CannotFindPath, and an empty one passes on to the base.
    if (!AdmitNamedPath(destination, NamedPathUse::Destination)) return std::nullopt;
    return Base::SplitTiff(source, pagesPerFile, destination);
}

bool CTwainClient::IsTextBasedPDF(const std::string& path) {
    // False covers a refused path as well as any content type other than text, so it does not
    // prove that the file is a PDF of images.
    return CheckFileAccess(path, NamedPathUse::File) && PDFType(path) == uint32_t{PDFCORE_CONTENT_TEXT};
}

bool CTwainClient::IsRasterizationRequired(const std::string& path) {
    // A PDF for which no answer can be had counts as not needing rasterization, as does a refused
    // path.
    return CheckFileAccess(path, NamedPathUse::File) && PDFRasterizationRequired(path).value_or(false);
}
