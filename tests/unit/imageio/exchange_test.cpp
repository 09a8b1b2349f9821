// What passes between the service and its worker.
#include "foundation/json.h"
#include "service_operator.h"

using testing::ElementsAre;

namespace {

using Exchange = ImageIoTest;

TEST_F(Exchange, TheWorkerGetsTheSendersSettings) {
    m_service.ChangeSettings([](SOperatorSettings& settings) {
        settings.jpegQuality = 33;
        settings.tiffTags.back() = {700, {1, 0, 2}};
        settings.pdfInfo.title = std::string(300, 't');
        settings.ocrProDllPath = "pro.dll";
        settings.fileExtensionPolicy = "allowNumeric";
    });
    m_service.SetIfSortBySelectionOrder(true);
    m_service.SetFileEventMask(FileEvent::kGetFilePath);
    m_service.ownOperation = [](CImageOperator& worker, const SOperationParam&) {
        const SOperatorSettings settings = worker.GetSettings();
        EXPECT_EQ(settings.jpegQuality, 33);
        EXPECT_THAT(settings.tiffTags.back().value, ElementsAre(1, 0, 2));
        EXPECT_EQ(settings.pdfInfo.title.size(), SPdfInfo::kMaxLength);
        EXPECT_EQ(settings.ocrProDllPath, "pro.dll");
        EXPECT_EQ(settings.fileExtensionPolicy, "allowNumeric");
        EXPECT_TRUE(settings.showFileDialog);
        EXPECT_TRUE(worker.GetIfSortBySelectionOrder());
        EXPECT_EQ(worker.GetFileEventMask(), FileEvent::kGetFilePath);
        return GlobalBlock();
    };
    EXPECT_TRUE(m_service.LoadImage({"a.png", FileDialog::Always}, ImageFileType::Png));
    EXPECT_THAT(m_service.sent, ElementsAre(MemberId::LoadFile));
    EXPECT_FALSE(m_service.GetSettings().showFileDialog);
}

TEST_F(Exchange, ARequestThatIsCutShortChangesNothing) {
    m_service.ChangeSettings([](SOperatorSettings& settings) { settings.jpegQuality = 33; });
    m_service.SaveDataToFile(m_folder / "a", AsBytes("content"));

    CImageOperator worker;
    for (size_t size = 0; size < m_service.lastRequest.size(); ++size) {
        ASSERT_FALSE(worker.LoadOperationParam(m_service.lastRequest.bytes().first(size))) << size;
    }
    EXPECT_EQ(worker.GetErrorCode(), ErrorCode::GeneralFailure);
    EXPECT_EQ(worker.GetSettings().jpegQuality, 80);
}

TEST_F(Exchange, NoByteOfARequestCanLeadTheReaderOutsideIt) {
    m_service.SaveDataToFile(m_folder / "a", AsBytes("content"));
    const bool verbose = VerboseLoggingFlag();
    CImageOperator worker;
    for (size_t at = 0; at < m_service.lastRequest.size(); ++at) {
        GlobalBlock request = m_service.lastRequest.Clone();
        request.data()[at] ^= 0xFF;
        const auto record = worker.LoadOperationParam(request);
        if (!record || record->hData.empty()) continue;
        EXPECT_TRUE(record->hData.data() >= request.begin() && &record->hData.back() < request.end()) << at;
    }
    SetVerboseLoggingFlag(verbose);
}

TEST_F(Exchange, AReplyThatIsCutShortOrMissingIsAFailure) {
    const std::string path = m_folder.Write("a", "content");
    size_t whole = 0;
    m_service.onReply = [&](GlobalBlock& reply) { whole = reply.size(); };
    ASSERT_EQ(AsText(m_service.ReadFileData(path)), "content");

    for (size_t size = 0; size < whole; ++size) {
        m_service.onReply = [size](GlobalBlock& reply) { reply.Resize(size); };
        EXPECT_FAILS(m_service.ReadFileData(path), ErrorCode::GeneralFailure);
    }
}

TEST_F(Exchange, AnOutputOfTheWrongShapeIsAFailure) {
    m_service.ownOperation = [](CImageOperator&, const SOperationParam&) {
        return GlobalBlock::CopyOf(AsBytes("odd"));
    };
    EXPECT_FAILS(m_service.TiffPageCount("a.tif"), ErrorCode::GeneralFailure);
    EXPECT_FAILS(m_service.GetFileSize("a.tif"), ErrorCode::GeneralFailure);
    EXPECT_FAILS(m_service.OCRRecognize({}), ErrorCode::GeneralFailure);
}

TEST_F(Exchange, TheTokensOfAReplyAreNoAddressesAndAVersionIsBounded) {
    m_service.ownOperation = [](CImageOperator&, const SOperationParam&) {
        return GlobalBlock::CopyOf(AsBytes(std::string(5000, '9')));
    };
    m_service.onReply = [](GlobalBlock& reply) {
        SOperationResult result = UnpackOperationResult(reply).value();
        result.result1 = result.result2 = 8;
        reply = PackOperationResult(result);
    };
    EXPECT_EQ(m_service.GetAddOnVersion("pdf"), std::string(259, '9'));
}

TEST_F(Exchange, AWorkerCannotNameAForeignFileAsAKeptPdf) {
    Json::Value documents;
    documents[0]["source"] = m_folder.Write("precious", "the list would delete it");
    documents[0]["totalPage"] = 1;
    m_service.onReply = [&](GlobalBlock& reply) {
        reply = PackOperationResult({.loadSourceInfo = SerializeJson(documents)});
    };
    EXPECT_TRUE(m_service.ConvertPDFFileToImages("a.pdf"));
    EXPECT_EQ(m_service.GetLoadSourceInfo(), R"([{"totalPage":1}])");
}

TEST_F(Exchange, APathWithANulIsNotSent) {
    const std::string path = m_folder / "run.exe" + '\0' + ".txt";
    EXPECT_FAILS(m_service.SaveDataToFile(path, AsBytes("x")), ErrorCode::InvalidValue);
    EXPECT_TRUE(m_service.sent.empty());
}

TEST_F(Exchange, ABarcodeRequestCarriesTheImageAndBringsBackTheReadersAnswer) {
    AddPages(2);
    m_service.ownOperation = [](CImageOperator& worker, const SOperationParam& record) {
        const auto request = FromRecord<ImageRequest>(record);
        EXPECT_TRUE(SameDib(GlobalBlock::CopyOf(request.dib), Page(1)));
        EXPECT_EQ(request.barcodeFormats, 7u);
        EXPECT_EQ(request.region.top, 2);
        EXPECT_EQ(request.region.right, -1);
        worker.Fail(ErrorCode::BarcodeFailed);
        return PackStatusAnswer(ErrorCode::BarcodeFailed, "too dark", AsBytes("rest"));
    };
    const auto answer = m_service.ReadBarcode(1, 7, {1, 2, -1, 4});
    ASSERT_TRUE(answer);
    EXPECT_EQ(m_service.GetErrorCode(), ErrorCode::BarcodeFailed);
    EXPECT_EQ(answer->text, "too dark");
    EXPECT_EQ(AsText(answer->data), "rest");

    EXPECT_FAILS(m_service.ReadBarcode(2, 7, kWholeImage), ErrorCode::InvalidIndex);
    EXPECT_FAILS(m_service.Print(std::vector{5}, false), ErrorCode::InvalidIndex);
    EXPECT_EQ(m_service.sent.size(), 1u);
}

TEST_F(Exchange, OnlyAGoodPredictionIsKeptWithItsImage) {
    const std::string words = R"("blocks":[{"lines":[{"words":[{"value":"a"}]}]}])";
    const std::pair<std::string, bool> cases[] = {
        {R"({"code":"0",)" + words + "}", true},
        {"{" + words + "}", true},
        {R"({"code":3,)" + words + "}", false},
    };
    for (const auto& [reply, kept] : cases) {
        const int32_t number = m_service.Add(Page(0));
        m_service.ownOperation = [&](CImageOperator&, const SOperationParam& record) {
            EXPECT_EQ(FromRecord<PredictorRequest>(record).options,
                      R"({"imageID":")" + m_service.GetImage(number)->Uid() + "\"}");
            return GlobalBlock::CopyOf(AsBytes(reply));
        };
        EXPECT_EQ(m_service.Predict(number, Json::objectValue), reply);
        EXPECT_EQ(m_service.GetImageOcrResult(number), kept ? std::optional(reply) : std::nullopt);
        EXPECT_EQ(m_service.GetImage(number)->HasOcr(), kept);
    }
}

TEST_F(Exchange, RecognitionRequestsCanBeToldApart) {
    SOperationParam seen;
    m_service.ownOperation = [&](CImageOperator&, const SOperationParam& record) {
        seen = record;
        return PackStatusAnswer(ErrorCode::Success, "", {});
    };
    m_service.GetOnnxEnv();
    EXPECT_TRUE(FromRecord<PredictorRequest>(seen).IsPresent());
    EXPECT_EQ(FromRecord<PredictorRequest>(seen).options, "dumy");

    m_service.OCRRecognize({.path = "a.tif", .optionText = "x", .language = "eng"});
    EXPECT_FALSE(FromRecord<PredictorRequest>(seen).IsPresent());

    m_service.OCRProRecognize({"input", "job", "NULL\n"});
    EXPECT_EQ(FromRecord<OcrProRequest>(seen).moduleName, "");
    EXPECT_TRUE(IsNonScanTask(seen.dwOperation));
    EXPECT_FALSE(IsNonScanTask(MemberId::EnableSource));
}

}  // namespace
