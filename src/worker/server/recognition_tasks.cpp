#include "worker/server/recognition_tasks.h"

#include <algorithm>

#include "addons/barcode/barcode_reader.h"
#include "addons/ocr_reader.h"
#include "addons/orientation_predictor.h"
#include "client/index_list.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"

namespace {

constexpr char kPredictorConfiguration[] = "{}";

// Records the code, and gives the StatusAnswer. A failure of the module itself is told in the front's words.
GlobalBlock Conclude(CImageOperator& owner, ErrorCode code, const CAddOnBase& front, const auto&... data) {
    const bool moduleFailed = code == ErrorCode::BarcodeFailed || code == ErrorCode::OcrFailed;
    if (moduleFailed) owner.SetErrorString(front.GetErrorString());
    owner.SetErrorCode(code);
    return PackRecord(code, moduleFailed ? front.GetErrorString() : owner.GetErrorText(), data...);
}

// The request with its input files, which a page named, as private copies of them (CopyNamedFiles), and written anew,
// so that the module reads what was judged. Nothing, with the reason recorded, for a request that is no JSON object or
// whose input files are no list of paths: what the module would make of those is its own.
std::optional<std::string> WithCopiedInputs(CImageOperator& owner, const std::string& request,
                                            std::optional<PrivateCopies>& copies) {
    std::optional<Json::Value> parsed = ParseJsonString(request, JsonErrors::Quiet);
    const bool isObject = parsed && parsed->isObject();
    const Json::Value* files =
        isObject && parsed->isMember(OcrProRequest::kInputFile) ? &(*parsed)[OcrProRequest::kInputFile] : nullptr;
    const auto isPath = [](const Json::Value& file) { return file.isString(); };
    if (!isObject || (files && !(files->isArray() && std::all_of(files->begin(), files->end(), isPath)))) {
        owner.SetErrorCode(ErrorCode::InvalidParameterType);
        return std::nullopt;
    }
    if (files) {
        std::vector<std::string> paths;
        for (const Json::Value& file : *files) {
            paths.push_back(file.asString());
        }
        std::optional<PrivateCopies> made = owner.CopyNamedFiles(paths);
        if (!made) return std::nullopt;
        SetJsonStringArray(*parsed, OcrProRequest::kInputFile, made->Paths());
        copies.emplace(std::move(*made));
    }
    return SerializeJson(*parsed, JsonLayout::Indented);
}

}  // namespace

CRecognitionTasks::CRecognitionTasks() : m_language(COCRReader::kDefaultLanguage) {}
CRecognitionTasks::~CRecognitionTasks() = default;

GlobalBlock CRecognitionTasks::ReadBarcode(CImageOperator& owner, const ImageRequest& request) {
    CBarcodeReader reader;
    const auto barcodes = reader.ReadDib(request.dib, {request.region, request.barcodeFormats});
    return Conclude(owner, barcodes.code, reader, barcodes.value);
}

GlobalBlock CRecognitionTasks::OCRProRecognize(CImageOperator& owner, const OcrProRequest& request) {
    CPOCRReader reader;
    reader.SetCustomDllPath(request.moduleName);
    std::optional<PrivateCopies> copies;
    const std::optional<std::string> input =
        request.inputsAreOwnPages ? request.input : WithCopiedInputs(owner, request.input, copies);
    if (!input) return Conclude(owner, owner.GetErrorCode(), reader, std::string());
    const std::optional<std::string> result = reader.Recognize(*input, request.jobKey);
    if (!result) return Conclude(owner, ErrorCode::OcrFailed, reader, std::string());
    owner.ClearError();
    return PackRecord(ErrorCode::Success, std::string("success."), copies ? copies->NamingOriginals(*result) : *result);
}

GlobalBlock CRecognitionTasks::OCRRecognize(CImageOperator& owner, const SOperationParam& record) {
    const auto prediction = FromRecord<PredictorRequest>(record);
    return prediction.IsPresent() ? RunPredictor(owner, prediction)
                                  : RecognizeText(owner, FromRecord<OcrRequest>(record));
}

void CRecognitionTasks::SetOCRLanguage(std::string language) {
    const std::lock_guard lock(m_languageLock);
    m_language = std::move(language);
}

std::string CRecognitionTasks::GetOCRLanguage() const {
    const std::lock_guard lock(m_languageLock);
    return m_language;
}

GlobalBlock CRecognitionTasks::RecognizeText(CImageOperator& owner, const OcrRequest& request) const {
    COCRReader reader;
    reader.SetCustomDllPath(owner.GetSettings().ocrDllPath);
    reader.SetLanguage(request.language.empty() ? GetOCRLanguage() : request.language);
    const SOcrOptions options{request.optionText, request.optionA, request.optionB, request.optionC, request.optionD};

    std::string input = request.path;
    std::optional<SOcrResult> result;
    if (request.images.empty()) {
        const std::optional<PrivateCopies> copies = owner.CopyNamedFiles(SplitString(request.path, '|'));
        if (!copies) return Conclude(owner, owner.GetErrorCode(), reader, input, SOcrResult());
        result = reader.RecognizeFile(JoinStrings(copies->Paths(), "|"), options);
    } else {
        input = FormatIndexList(request.images);
        ReplaceAll(input, ",", "|");
        const GlobalBlock pages = owner.AddStandIns(request.images)
                                      ? owner.GetScaledImageData(owner.GetImageIdList(), request.region)
                                      : GlobalBlock();
        if (!pages) return Conclude(owner, owner.GetErrorCode(), reader, input, SOcrResult());
        result = reader.RecognizeMemory(pages, options);
    }
    if (!result) return Conclude(owner, ErrorCode::OcrFailed, reader, input, SOcrResult());
    return Conclude(owner, ErrorCode::Success, reader, input, *result);
}

bool CRecognitionTasks::FreePredictor() {
    const std::unique_lock lock(m_predictorLock, std::try_to_lock);
    if (!lock) return false;
    m_predictor.reset();
    return true;
}

GlobalBlock CRecognitionTasks::RunPredictor(CImageOperator& owner, const PredictorRequest& request) {
    const std::lock_guard lock(m_predictorLock);
    if (!m_predictor) {
        m_predictor =
            std::make_unique<COrientationPredictor>(kPredictorConfiguration, [] { LogDebug("OCR module is ready"); });
    }
    LogDebug("OCR request: %s", request.method.c_str());

    const auto asks = [&](std::string_view method) { return StringEquals(request.method, method, Case::Insensitive); };
    std::string answer;
    if (asks("DetectPageOrientation")) {
        answer = m_predictor->DetectPageOrientation(request.dib, request.options);
    } else if (asks("Predict")) {
        answer = m_predictor->OnnxPredict(request.dib, request.options);
    } else if (asks("GetOnnxEnv")) {
        answer = m_predictor->GetOnnxEnv();
    } else {
        owner.SetErrorCode(ErrorCode::MethodNotSupported);
        return {};
    }
    GlobalBlock output = GlobalBlock::CopyOf(AsBytes(answer));
    owner.SetErrorCode(output ? ErrorCode::Success : ErrorCode::LowMemory);
    return output;
}
