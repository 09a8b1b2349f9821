// The barcode and text recognition of a worker process, with what they keep from one task to the next. Several threads
// may call at once. Each operation gives its output, and records its error with the task's own operator.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "imageio/operation_requests.h"

class CImageOperator;
class COrientationPredictor;

class CRecognitionTasks {
public:
    CRecognitionTasks();
    ~CRecognitionTasks();

    static GlobalBlock ReadBarcode(CImageOperator& owner, const ImageRequest& request);
    static GlobalBlock OCRProRecognize(CImageOperator& owner, const OcrProRequest& request);
    // Text recognition, or a request to the predictor.
    GlobalBlock OCRRecognize(CImageOperator& owner, const SOperationParam& record);

    // Unloads the predictor, unless it is at work. False when it is.
    bool FreePredictor();

    // The language of requests that name none.
    void SetOCRLanguage(std::string language);
    std::string GetOCRLanguage() const;

private:
    GlobalBlock RecognizeText(CImageOperator& owner, const OcrRequest& request) const;
    GlobalBlock RunPredictor(CImageOperator& owner, const PredictorRequest& request);

    mutable std::mutex m_languageLock;
    std::string m_language;

    std::mutex m_predictorLock;  // held while it works
    std::unique_ptr<COrientationPredictor> m_predictor;
};
