// Operations whose bodies need the user's desktop or an add-on, and so belong to the worker: here they are only asked
// for.
#include "foundation/win32.h"

#include <winspool.h>

#include "foundation/json.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"
#include "imageio/image_operator.h"

namespace {

constexpr std::string_view kPredict = "Predict";
constexpr size_t kMaxVersionLength = MAX_PATH - 1;

// A result without a code counts as a good one.
bool IsGoodPrediction(std::string_view json) {
    const auto result = ParseJsonString(json, JsonErrors::Quiet);
    if (!result || !result->isObject()) return false;
    if (!result->isMember("code")) return true;
    const Json::Value& code = (*result)["code"];
    return !code.isObject() && !code.isArray() && code.asString() == "0";
}

std::string TextOf(const GlobalBlock& output) {
    return std::string(FixedText(AsText(output)));
}

}  // namespace

WorkerAnswer CImageOperator::AskWorker(SOperationParam record) {
    auto answer = TryOperationInNewProcess(std::move(record));
    return answer ? std::move(*answer) : WorkerAnswer{Fail(ErrorCode::MethodNotSupported)};
}

WorkerAnswer CImageOperator::AskWorkerAboutImage(MemberId operation, int32_t number, ImageRequest request) {
    const SharedDib dib = number == kNoImage ? nullptr : ReadImage(number);
    if (number != kNoImage && !dib) return {};
    request.images = {number};
    if (dib) request.dib = *dib;
    return AskWorker(ToRecord(operation, request));
}

bool CImageOperator::DispatchImageOperation(MemberId operation, int32_t number, const RECT& region) {
    return AskWorkerAboutImage(operation, number, {.region = region}).succeeded;
}

bool CImageOperator::Print(ImageNumbers images, bool showDialog) {
    const PrintImagesRequest request{BuildIndexList(images), showDialog};
    return !request.images.empty() && AskWorker(ToRecord(MemberId::Print, request)).succeeded;
}

std::optional<std::string> CImageOperator::GetAddOnVersion(const std::string& name, const std::string& modulePath) {
    const WorkerAnswer answer = AskWorker(ToRecord(MemberId::GetAddOnVersion, AddOnVersionRequest{name, modulePath}));
    if (!answer.succeeded) return std::nullopt;
    return TextOf(answer.output).substr(0, kMaxVersionLength);
}

bool CImageOperator::SetOCRLanguage(const std::string& language) {
    return AskWorker(ToRecord(MemberId::SetOCRLanguage, OcrLanguageRequest{language})).succeeded;
}

std::optional<StatusAnswer> CImageOperator::ReadBarcode(int32_t number, uint32_t formats, const RECT& region) {
    return StatusOf(AskWorkerAboutImage(MemberId::ReadBarcode, number, {.region = region, .barcodeFormats = formats}));
}

std::optional<StatusAnswer> CImageOperator::OCRRecognize(const OcrRequest& request) {
    return StatusOf(AskWorker(ToRecord(MemberId::OCRRecognize, request)));
}

std::optional<StatusAnswer> CImageOperator::OCRProRecognize(OcrProRequest request) {
    // What a JSON null looks like when it is written as a document.
    if (StringEquals(request.moduleName, "null\n", Case::Insensitive)) request.moduleName.clear();
    return StatusOf(AskWorker(ToRecord(MemberId::OCRProRecognize, request)));
}

std::optional<std::string> CImageOperator::Predict(int32_t number, const Json::Value& options) {
    return RunPredictorOperation(kPredict, number, options);
}

std::optional<std::string> CImageOperator::DetectPageOrientation(int32_t number, const Json::Value& options) {
    return RunPredictorOperation("DetectPageOrientation", number, options);
}

std::optional<std::string> CImageOperator::GetOnnxEnv() {
    return RunPredictorOperation("GetOnnxEnv", kNoImage, {});
}

std::optional<std::string> CImageOperator::RunPredictorOperation(std::string_view method, int32_t number,
                                                                 Json::Value options) {
    // The options must not be empty: that is how the worker tells these requests from text recognition.
    PredictorRequest request{.method = std::string(method), .options = "dumy"};
    CCachedImagePtr image;
    SharedDib dib;
    int64_t timestamp = 0;  // tells whether the result still describes the image
    if (number != kNoImage) {
        image = GetImage(number);
        dib = image ? ReadImage(number) : nullptr;
        if (!dib) return std::nullopt;
        timestamp = image->Timestamp();
        if (!options.isObject()) options = Json::objectValue;
        options["imageID"] = image->Uid();
        request.options = SerializeJson(options);
        request.images = {number};
        request.dib = *dib;
    }

    const WorkerAnswer answer = AskWorker(ToRecord(MemberId::OCRRecognize, request));
    if (!answer.succeeded) return std::nullopt;
    std::string result = TextOf(answer.output);
    if (image && method == kPredict && IsGoodPrediction(result)) {
        // The image may have moved in the meantime.
        const int32_t numberNow = IsImageIdMode() ? image->Id() : IndexOfImageId(image->Id());
        SetImageOcrResult(numberNow, result, /*force=*/true);
        if (image->Timestamp() != timestamp) image->SetHasOcr(false);
        ClearError();
    }
    return result;
}

std::string CImageOperator::GetDefaultPrinterName() {
    ClearError();
    DWORD length = 0;
    ::GetDefaultPrinterW(nullptr, &length);
    std::wstring name(length, L'\0');
    if (length == 0 || !::GetDefaultPrinterW(name.data(), &length)) return {};
    return WStringToUtf8(name.c_str());
}
