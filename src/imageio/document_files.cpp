// Work on TIFF and PDF files that does not pass through the image list.
#include <algorithm>
#include <vector>

#include "addons/pdf_front.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"

std::optional<uint32_t> CImageOperator::TiffPageCount(const std::string& path) {
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::TiffPageCount, PathRequest{path}))) {
        return NumberOf(*answer);
    }
    if (!CheckPathExists(path, PathType::File)) return std::nullopt;
    const std::optional<FileView> file = OpenNamedFile(path);
    if (!file) return std::nullopt;

    CImaging codec;
    const auto pages = codec.GetTiffPageCountFromMem(file->bytes());
    if (!Conclude(pages.code, codec)) return std::nullopt;
    return std::max(pages.value, 0);
}

bool CImageOperator::MergeTiff(const std::string& sources, const std::string& destination) {
    const auto answer = TryOperationInNewProcess(ToRecord(MemberId::MergeTiff, TwoPathRequest{sources, destination}));
    const bool merged = answer ? answer->succeeded : MergeTiffWithDll(SplitString(sources, ','), destination);
    if (!merged && GetErrorDetail().empty()) SetErrorString(GetErrorText());
    return merged;
}

bool CImageOperator::MergeTiffWithDll(std::span<const std::string> files, const std::string& destination) {
    if (files.empty()) return Fail(ErrorCode::FileNotFound);
    if (files.size() == 1) return KVTCopyFile(files.front(), destination);

    // A missing source is the module's to report.
    const auto missing = std::ranges::find_if_not(files, IsExistingFile);
    if (missing != files.end() && missing->empty()) return Fail(ErrorCode::SourceFileNameEmpty);
    if (destination.empty()) return Fail(ErrorCode::DestinationFileNameEmpty);
    const std::optional<std::string> target = AdmitWritePath(destination);
    if (!target || !CheckSaveFolder(*target)) return false;
    const UniqueHandle folder = OpenFolderToWriteIn(*target);
    if (!folder) return false;
    ModuleOutput output(*this, folder.get(), *target);
    if (!output) return false;

    // The module reads each source through the file that was judged, page by page. One that cannot be opened is the
    // module's to report, as a missing one is, with the system's reason.
    std::vector<UniqueHandle> opened;
    std::vector<HANDLE> sources;
    std::vector<DWORD> reasons;
    for (const std::string& file : files) {
        SJudgedFile judged = OpenSettledFile(file);
        if (judged.refusal != ErrorCode::Success) return RefusePath(judged.refusal, FileUse::Read);
        reasons.push_back(judged.handle ? ERROR_SUCCESS : ::GetLastError());
        sources.push_back(judged.handle.get());
        opened.push_back(std::move(judged.handle));
    }

    CImaging codec;
    auto [code, failed] = codec.MergeTiff(output.PathOf(GetFileName(*target)), sources);
    opened.clear();  // the merged file may take the place of a source
    if (failed && reasons[*failed] != ERROR_SUCCESS) ::SetLastError(reasons[*failed]);
    const std::string culprit = failed ? files[*failed] : std::string();
    if (code == ErrorCode::NotImageFile || code == ErrorCode::NotTiffFile) code = ErrorCode::OnlyTiffCanMerge;
    if (code == ErrorCode::Success) return Conclude(code, codec) && output.PutInPlace(GetFileName(*target));
    if (Conclude(code, codec)) return true;
    if (code != ErrorCode::AddOnFailed) {
        SetErrorString(GetErrorTextOfCode(code) + (culprit.empty() ? "" : "(" + culprit + ")"));
    }
    return false;
}

std::optional<uint32_t> CImageOperator::SplitTiff(const std::string& source, int32_t pagesPerFile,
                                                  const std::string& destination) {
    const TwoPathRequest request{source, destination, pagesPerFile};
    if (const auto answer = TryOperationInNewProcess(ToRecord(MemberId::SplitTiff, request))) return NumberOf(*answer);
    if (!CheckPathExists(source, PathType::File)) return std::nullopt;
    // Held so that it cannot gain pages, which would make parts that were not judged, until it is split; and the parts
    // are made of the very file that was judged.
    const std::optional<FileView> held = OpenNamedFile(source, /*unreadable=*/std::nullopt);
    if (!held) return std::nullopt;
    CImaging codec;
    const std::optional<std::string> pattern = AdmitSplitParts(codec, source, held->bytes(), pagesPerFile, destination);
    if (!pattern || !CheckSaveFolder(*pattern)) return std::nullopt;
    const UniqueHandle folder = OpenFolderToWriteIn(*pattern);
    if (!folder) return std::nullopt;
    ModuleOutput output(*this, folder.get(), *pattern);
    if (!output) return std::nullopt;

    const auto files = codec.SplitTiff(held->file(), pagesPerFile, output.PathOf(GetFileName(*pattern)));
    if (!Conclude(files.code, codec)) return std::nullopt;
    if (files.value == 0) {
        Fail(ErrorCode::TiffWriteError);
        return std::nullopt;
    }
    for (uint32_t part = 1; part <= files.value; ++part) {
        if (!output.PutInPlace(GetFileName(NumberedPartPath(*pattern, part, ".tif")))) return std::nullopt;
    }
    return files.value;
}

// The module names the parts after the destination, or after the source in a destination that is a folder; the name
// is made here, so that each part is judged where it will be written, and the module is given a destination that is
// no folder.
std::optional<std::string> CImageOperator::AdmitSplitParts(CImaging& codec, const std::string& source, ByteView content,
                                                           int32_t pagesPerFile, const std::string& destination) {
    const std::optional<std::string> target = AdmitWritePath(destination);
    if (!target) return std::nullopt;
    const std::string pattern = IsExistingFolder(*target) ? JoinPath(*target, GetFileName(source)) : *target;
    if (IsExistingFolder(pattern)) {
        Fail(ErrorCode::InvalidDestination);
        return std::nullopt;
    }
    // The split reads the held source as the count does: one that cannot be counted gives no part, and the split then
    // fails in its own words.
    const auto pages = codec.GetTiffPageCountFromMem(content);
    const int32_t count = pages.code == ErrorCode::Success ? std::max(pages.value, 0) : 0;
    const int32_t perPart = std::max(pagesPerFile, 1);
    const int32_t parts = count / perPart + (count % perPart != 0);
    for (int32_t part = 1; part <= parts; ++part) {
        if (!AdmitWritePath(NumberedPartPath(pattern, part, ".tif"))) return std::nullopt;
    }
    return pattern;
}

template <class T>
std::optional<uint32_t> CImageOperator::QueryPdf(MemberId operation, const std::string& path,
                                                 const std::optional<std::string>& password,
                                                 AddOnResult<T> (CPDFAddOn::*query)(const PdfSource&,
                                                                                    const std::string&)) {
    const SOperatorSettings settings = GetSettings();
    const PathRequest request{path, password.value_or(settings.pdfRead.Password())};
    if (const auto answer = TryOperationInNewProcess(ToRecord(operation, request))) return NumberOf(*answer);
    if (!CheckPathExists(path, PathType::File)) return std::nullopt;
    // A file that cannot be opened is told from one that the module refuses.
    const std::optional<FileView> file = OpenNamedFile(path);
    if (!file) return std::nullopt;

    const bool asksForRasterization = operation == MemberId::PDFRasterizationRequired;
    CPDFAddOn pdf;
    pdf.SetCustomDllPath(settings.pdfDllPath);
    const AddOnResult<T> result = (pdf.*query)(PdfSource::Bytes(file->bytes()), request.password);
    if (!Conclude(!result && asksForRasterization ? ErrorCode::PdfModuleFailed : result.code, pdf)) return std::nullopt;
    return result.value;
}

std::optional<uint32_t> CImageOperator::PDFPageCount(const std::string& path,
                                                     const std::optional<std::string>& password) {
    return QueryPdf(MemberId::PDFPageCount, path, password, &CPDFAddOn::PDFPageCount);
}

std::optional<uint32_t> CImageOperator::PDFType(const std::string& path, const std::optional<std::string>& password) {
    return QueryPdf(MemberId::PDFType, path, password, &CPDFAddOn::PDFType);
}

std::optional<bool> CImageOperator::PDFRasterizationRequired(const std::string& path,
                                                             const std::optional<std::string>& password) {
    const auto required =
        QueryPdf(MemberId::PDFRasterizationRequired, path, password, &CPDFAddOn::IsPDFRasterizationRequired);
    if (!required) return std::nullopt;
    return *required != 0;
}
