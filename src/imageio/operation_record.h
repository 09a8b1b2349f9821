// The records that carry an image or file operation to the worker and its outcome back. A request is the operator
// state followed by an SOperationParam; the reply is an SOperationResult. What the fields mean for each operation is
// in operation_requests.h.
//
// Neither end trusts the other: reading checks every length, and nothing that is read is used as an address. A
// ByteView that was read points into the bytes that it was read from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/error_code.h"
#include "foundation/record_fields.h"
#include "imageio/operator_settings.h"
#include "twain/member_id.h"

// Whether an operation belongs to the file worker, rather than to the one that drives scanners.
bool IsNonScanTask(MemberId operation);
// Whether what an operation does outlasts it: a file written, copied or removed, or a page printed. A worker that has
// begun it finishes it even when it is told to exit, so only its answer can say whether it was done.
bool MakesLastingChange(MemberId operation);

struct SOperationParam {
    MemberId dwOperation{};
    uint32_t dwKind = 0;
    std::string szPath, szSource, szDestination, szFolder;
    ByteView hData;
    std::vector<int32_t> pIndices;
    uint16_t wQuality = 0;
    uint32_t dwLeft = 0, dwTop = 0, dwRight = 0, dwBottom = 0;
    uint32_t dwArg1 = 0, dwArg2 = 0, dwArg3 = 0, dwArg4 = 0, dwArg5 = 0, dwArg6 = 0, dwArg7 = 0, dwArg8 = 0, dwArg9 = 0;
    uint32_t dwArg10 = 0, dwArg11 = 0, dwArg12 = 0, dwArg13 = 0, dwArg14 = 0, dwArg15 = 0, dwArg16 = 0, dwArg17 = 0;
    std::string szText1, szText2, szText3, szText4, szText5, szText6, szText7, szText8, szText9, szText10;
    uint32_t dwWait = 1;

    std::string szReadOptions;
    float fResolution = 0;
    uint32_t dwConvertMode = 0;
    std::string szPdfPassword;

    // Tokens that the worker only sends back.
    uint32_t dwEcho = 0;
    uint64_t qwResult1 = 0, qwResult2 = 0;

    static bool Fields(auto& io, auto& r) {
        return io(r.dwOperation, r.dwKind, r.dwArg4, r.szText2, r.szText1, r.dwArg3, r.dwArg6, r.dwArg1, r.szText3) &&
               io(r.dwArg5, r.hData, r.pIndices, r.dwArg2, r.wQuality, r.szPath) &&
               io(r.dwArg8, r.dwArg7, r.dwArg12, r.dwArg13, r.dwWait, r.dwEcho, r.szReadOptions, r.szText4,
                  r.szText5) &&
               io(r.dwLeft, r.dwTop, r.dwRight, r.dwBottom, r.dwArg9, r.dwArg10, r.dwArg11) &&
               io(r.szSource, r.szDestination, r.szFolder, r.szText6) &&
               io(r.dwArg14, r.dwArg15, r.szText7, r.dwArg16, r.dwArg17, r.qwResult1, r.qwResult2) &&
               io(r.szText8, r.szText9, r.szText10, r.fResolution, r.dwConvertMode, r.szPdfPassword);
    }
};

// What the worker needs to know of the service's client to act as it would.
struct SOperatorState {
    uint32_t ownerWindow = 0;  // window handles have 32 significant bits
    uint32_t logLevel = 0;
    uint32_t fileEventMask = 0;
    bool sortBySelectionOrder = false;
    bool autoCreateFolder = true;
    SOperatorSettings settings;  // the progress bar, the PDF save settings and the read options stay behind

    static bool Fields(auto& io, auto& self) {
        auto& s = self.settings;
        const auto flag = [](auto& value) { return fields::As<uint32_t>(value); };
        return io(self.ownerWindow, self.logLevel, flag(s.showFileDialog), s.pdfInfo, flag(s.asyncOperation)) &&
               io(flag(s.tiffMultiPage), s.jpegQuality, s.tiffCompression, s.pdfCompression) &&
               std::ranges::all_of(s.tiffTags, [&io](auto& tag) { return io(tag); }) && ModulePath(io, s.pdfDllPath) &&
               ModulePath(io, s.ocrDllPath) && ModulePath(io, s.ocrProDllPath) &&
               io(s.pdfJpegQuality, self.fileEventMask, flag(self.sortBySelectionOrder), flag(self.autoCreateFolder)) &&
               io(s.fileExtensionPolicy);
    }

private:
    // A module path travels as a field of exactly MAX_PATH bytes.
    static bool ModulePath(FieldWriter& io, const std::string& path);
    static bool ModulePath(FieldReader& io, std::string& path);
};

struct SOperationResult {
    uint32_t echo = 0;
    ErrorCode code = ErrorCode::Success;
    int32_t subCode = 0;
    bool hasPdfInfo = true;
    SPdfInfo pdfInfo;
    uint64_t result1 = 0, result2 = 0;
    ByteView output;  // the operation's own answer
    uint32_t sequence = 0;
    std::string outputName;
    std::string errorDetail;
    std::string loadSourceInfo;
};

GlobalBlock PackOperationResult(const SOperationResult& result);
std::optional<SOperationResult> UnpackOperationResult(ByteView reply);

// The output of an operation that reports a code and a text of its own, followed by data in its own layout.
struct StatusAnswer {
    ErrorCode code = ErrorCode::Success;
    std::string text;
    GlobalBlock data;
};

// Written with PackRecord(code, text, the fields of the data...), or for data that is laid out already with this.
GlobalBlock PackStatusAnswer(ErrorCode code, std::string_view text, ByteView data);
std::optional<StatusAnswer> UnpackStatusAnswer(ByteView output);
