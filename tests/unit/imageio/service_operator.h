// An operator as the service has it, with its worker in the same process. Only records pass between the two.
#pragma once

#include <gmock/gmock.h>

#include "foundation/folders.h"
#include "foundation/string_utils.h"
#include "imageio/image_operator.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"

// GoogleTest finds this overload through the type of its argument, so a failed comparison shows
// the number of the error code.
inline void PrintTo(ErrorCode code, std::ostream* out) {
    *out << ToInt(code);
}

// A request leaves through `DoOperationInNewProcessEx`, which unpacks it in a fresh
// `CImageOperator` and gives that worker this object as its `IWorkerTask`. While the operation
// runs, the worker calls back through the `On...` overrides and `FetchImage`, and at the end its
// result returns as a packed reply. The public members let a test step in at these points or look
// at what passed.
class ServiceOperator : public CImageOperator, private IWorkerTask {
public:
    using Worker = std::function<GlobalBlock(CImageOperator& worker, const SOperationParam& record)>;

    // Runs in place of RunOperation, and gives the output.
    Worker ownOperation;
    // May spoil the reply on its way back.
    std::function<void(GlobalBlock& reply)> onReply;
    // Runs after the number has been added to `fetched` and before the image is handed over.
    std::function<void()> onFetch;
    // The image that the worker asks for in vain.
    int32_t withheldImage = kNoImage;

    // These records are only ever added to. A test that is interested in one step has to clear
    // them first.
    std::vector<MemberId> sent;
    std::vector<int32_t> fetched;
    std::vector<std::string> progress;  // "TEXT PERCENT"
    std::vector<SPostLoadEvent> postLoads;
    std::vector<SFilePathEvent> filePaths;
    GlobalBlock lastRequest;

    int32_t Add(GlobalBlock dib) { return AddImage({std::move(dib)}).value().number; }
    void SetAutoCreateFolder(bool on) { m_bAutoCreateFolder = on; }

    // Throws for a missing image, so that a comparison cannot succeed by accident on two empty
    // blocks.
    GlobalBlock Image(int32_t number) {
        GlobalBlock dib = CloneImageData(number);
        if (!dib) throw std::out_of_range("no such image");
        return dib;
    }

private:
    // Makes the operator hand its operations to `DoOperationInNewProcessEx`.
    bool HasWorker() const override { return true; }

    GlobalBlock DoOperationInNewProcessEx(MemberId operation, GlobalBlock request) override {
        sent.push_back(operation);
        // The request is moved here before it is unpacked, so it stays available while the worker
        // uses the record and for the test afterwards.
        lastRequest = std::move(request);
        // A new worker for each request, as with a new process: no image or setting is left from
        // the operation before.
        CImageOperator worker;
        const SOperationParam record = worker.LoadOperationParam(lastRequest).value();
        worker.SetWorkerTask(this);
        const GlobalBlock output = ownOperation ? ownOperation(worker, record) : worker.RunOperation(record).value();

        GlobalBlock reply = worker.SaveOperationResult(record, /*sequence=*/1, output);
        if (onReply) onReply(reply);
        return reply;
    }

    // Packs and unpacks an event as the way between two processes would. A field that the record
    // format forgets is then missing in the tests too.
    template <class Event>
    static Event Carried(const Event& event) {
        return UnpackRecord<Event>(PackRecord(event)).value();
    }

    void OnImage(const SLoadedImage& image) override {
        const bool hasSource = image.sourceKind == kSourceKindPdfImage;
        // The image data is copied into a block of the list's own. The new number is passed on as
        // an index just for images taken out of a PDF; others report `kNoImage`.
        const int32_t number = OnBitmapAcquired({GlobalBlock::CopyOf(image.data), image.sourceKind, image.flags});
        AddNewImageIndex(hasSource ? number : kNoImage);
    }

    void OnPostLoad(const SPostLoadEvent& event) override { postLoads.push_back(Carried(event)); }
    void OnFilePath(const SFilePathEvent& event) override { filePaths.push_back(Carried(event)); }

    void OnProgress(const SProgressEvent& event) override {
        progress.push_back(event.text + " " + std::to_string(Carried(event).percent));
    }

    GlobalBlock FetchImage(int32_t number) override {
        fetched.push_back(number);
        if (onFetch) onFetch();
        // An empty block tells the worker that the image cannot be had.
        return number == withheldImage ? GlobalBlock() : CloneImageData(number);
    }
};

// A list that is full after so many images.
class LimitedOperator : public CImageOperator {
public:
    explicit LimitedOperator(int32_t room) : m_room(room) {}

    // With a room of 2 the first two calls succeed and take the count to 0. The third and later
    // ones fail, since the count keeps falling below zero.
    bool ConvertTo24BitBmp(GlobalBlock&) override { return m_room-- > 0 || Fail(ErrorCode::MemoryLimitExceeded); }

private:
    int32_t m_room;
};

// The operation failed, for that reason. The operator is the fixture's.
#define EXPECT_FAILS(operation, code)                \
    do {                                             \
        EXPECT_FALSE(operation);                     \
        EXPECT_EQ(m_service.GetErrorCode(), (code)); \
    } while (false)

class ImageIoTest : public testing::Test {
protected:
    // A width of 21 leaves padding at the end of a row at every depth used. At 24 bits a row has
    // 63 bytes and is padded to 64, at 8 bits 21 and 24. Mistakes in the row length therefore
    // show.
    static GlobalBlock Page(unsigned seed, int bitCount = 24) { return MakeNoiseDib(21, 9, bitCount, seed); }

    // In an empty list, image n is then equal to `Page(n)`, which the tests use for comparing.
    void AddPages(unsigned count) {
        for (unsigned seed = 0; seed < count; ++seed) {
            m_service.Add(Page(seed));
        }
    }

    // A file of so many pages, made by another operator.
    static GlobalBlock FileOf(ImageFileType type, unsigned pages = 1) {
        CImageOperator maker;
        // The default might lose detail, and the pixels have to come back exactly as `Page` made
        // them.
        maker.ChangeSettings([](SOperatorSettings& settings) { settings.pdfCompression = kLosslessPdf; });
        for (unsigned seed = 0; seed < pages; ++seed) {
            maker.AddImage({Page(seed)});
        }
        // One page is saved as a single image, so that formats without multiple pages can be made
        // here as well.
        GlobalBlock file = maker.SaveImagesToMemory(pages > 1 ? kAllImages : kFirstImage, type);
        if (!file) throw std::runtime_error(maker.GetErrorText());
        return file;
    }

    std::string Write(std::string_view name, ImageFileType type, unsigned pages = 1) const {
        return m_folder.Write(name, AsText(FileOf(type, pages)));
    }

    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const SFolderEntry& entry : ListFolder(m_folder.Path())) {
            names.push_back(entry.name);
        }
        return names;
    }

    static constexpr uint32_t kLosslessPdf = 3;
    static constexpr int32_t kFirstImage[] = {0};

    // Declared before the service and so destroyed after it, which lets the service clear its
    // cache folder while the temporary folder still exists.
    TempFolder m_folder;
    ServiceOperator m_service;
};
