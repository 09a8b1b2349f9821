// CImageOperator: the link of the client chain that turns files and bytes into images of the list, and back.
//
// Files belong to the user, so an operation marked "travels" first offers itself to the worker, which runs as that
// user. The same class serves both ends: in the service it sends a record and waits; in the worker, where there is
// nobody to offer to, RunOperation calls the very same function and its body runs.
//
//     service                                           worker
//     SaveAsPNGFile -> DoOperationInNewProcessEx  --->  LoadOperationParam, SetWorkerTask
//                                  images, events <-->  RunOperation -> SaveAsPNGFile
//                      LoadOperationResult        <---  SaveOperationResult
//
// An operation that fails returns false or nothing and records why with SetErrorCode; one that succeeds clears the
// error. A save that fails leaves the file at its path as it was; a load that fails keeps the pages before the fault.
// Images are named by their numbers in the list, and paths are UTF-8. Operations may run on several threads at once.
#pragma once

#include <json/forwards.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addons/codec_front.h"
#include "foundation/files.h"
#include "foundation/private_copies.h"
#include "imageio/operation_events.h"
#include "imageio/operation_requests.h"
#include "imageio/operator_settings.h"
#include "imagestore/image_list.h"

class CPDFAddOn;
class PdfSource;
struct OpenDialogOptions;
struct SaveDialogOptions;

// A list of image numbers. The single entry -1 stands for all images.
using ImageNumbers = std::span<const int32_t>;
inline constexpr int32_t kAllImages[] = {kNoImage};

enum class FileDialog { AsSet, Never, Always };

// The path of a load or save, and whether the user is asked for it, in which case it is only where the dialog starts.
struct FileChoice {
    FileChoice(std::string path, FileDialog dialog = FileDialog::AsSet) : path(std::move(path)), dialog(dialog) {}
    FileChoice(const char* path) : path(path) {}
    // A temporary file that the service makes in its cache folder, which no page named: a document save writes it in
    // this process, as it is, and holds it to no rule for a page's paths.
    static FileChoice ServiceFile(std::string path) {
        FileChoice file(std::move(path), FileDialog::Never);
        file.isServiceFile = true;
        return file;
    }

    std::string path;
    FileDialog dialog = FileDialog::AsSet;
    bool isServiceFile = false;
};

struct SImageFileItem {
    ImageFileType type = ImageFileType::ByExtension;
    std::string path;
};

// What is left out comes from the settings.
struct TiffSave {
    std::optional<uint32_t> compression = {};
    std::optional<bool> overwrite = {};  // false appends to an existing file
};

// JSON texts. Empty ones stand for the PDF save settings and for what the list knows of the images.
struct PdfSave {
    std::string settings = {};
    std::string sources = {};
};

// Counted from the top of the picture. One without width or height, or with -1 as its right or bottom, is all of it.
struct ImageArea {
    int32_t number = kNoImage;
    RECT region = kWholeImage;
};

struct DisplayRequest {
    static constexpr ImageFileType kAutomatic =
        ImageFileType::Undetected;  // JPEG for a scaled image of 8 bits or more, else PNG

    // What becomes of a pending edit first. Any higher value renders nothing, like the last two.
    enum class Edit : uint32_t { Keep, Revert, Commit, RevertOnly, CommitOnly };

    Edit edit = Edit::Keep;
    ImageFileType encoding = kAutomatic;  // or Bmp, Jpeg, Rgba; anything else gives PNG
    uint16_t quality = 85;
    int32_t maxWidth = kNoSizeLimit;
    int32_t maxHeight = kNoSizeLimit;
};

// How an operation ended that was sent to the worker. Its error has been recorded.
struct WorkerAnswer {
    bool succeeded = false;
    GlobalBlock output;
};

class CImageOperator : public CMultiImageTWAIN {
public:
    explicit CImageOperator(bool showProgressBar = false);
    ~CImageOperator() override;

    // ---- Settings and small services (image_operator.cpp) ----

    SOperatorSettings GetSettings() const;
    // `change` runs under the settings' lock and must not call the operator.
    void ChangeSettings(const std::function<void(SOperatorSettings&)>& change);

    // These check their value, or keep others in step with it, and record the outcome.
    bool SetPDFReaderOptions(std::string json);
    bool SetPDFConvertMode(uint32_t mode);
    bool SetPDFPassword(std::optional<std::string> password);
    bool SetPDFResolution(float dpi);
    bool SetPDFSettings(std::string json);

    void SetFileExtensionPolicy(std::string policy);
    void SetPDFDllPath(std::string_view path);
    void SetOCRDllPath(std::string_view path);
    void SetOCRProDllPath(std::string_view path);

    // Gets WindowMessage::kProgress for each page, and owns the dialogs. Null for none.
    void SetProgressWindow(HWND window) { m_progressWindow = window; }

    // Where the pages of the last PDF loads came from, for BuildNewImagesSourceInfo.
    std::string GetLoadSourceInfo() const;

    // The numbers, checked, with "all" spelled out. Empty, with InvalidIndex or NoImage recorded, when one is wrong.
    std::vector<int32_t> BuildIndexList(ImageNumbers images);
    ErrorCode MatchImageEditorErrorCode(ImageError error) const;

    std::optional<ImageFileType> GetImageTypeFromExtension(std::string_view path);
    // A file that a page names, as every module here reads it: opened once, with the rights of the process that runs
    // the operation, judged as opened (OpenJudgedFile), and read through the view of that handle, so that a link
    // swapped in for the name afterwards changes nothing that is read. Nothing, with FileReadError and the system's
    // reason, LowMemory, or the rule's refusal, when it cannot be read; a road that tells the system's reason itself
    // gives no `unreadable`. No one may write the file while the view lives.
    std::optional<FileView> OpenNamedFile(const std::string& path,
                                          std::optional<ErrorCode> unreadable = ErrorCode::FileReadError);
    // The same for an image file, whose extension must be a known one and whose content must be long enough to tell
    // its type: UnrecognizedExtension before anything is opened, or FileReadError.
    std::optional<FileView> OpenNamedImageFile(const std::string& path);
    // Files that a page names, for a module that opens files only by their names: each opened as OpenNamedFile opens
    // it, and handed over as a private copy of what that handle reads, in the order of `paths`. Nothing, with the
    // reason recorded, when one cannot be read or copied.
    std::optional<PrivateCopies> CopyNamedFiles(std::span<const std::string> paths);

    // ---- Loading (load_images.cpp, load_pdf.cpp). Each load ends with a post-load event unless it says otherwise.
    // ----

    // Travels. Loads the file, or those that the user picks, and fails only when all do. `readOptions` is the JSON for
    // PDFs; empty stands for that of the settings.
    bool LoadImage(const FileChoice& file, ImageFileType type, const std::string& readOptions = {});
    // Travels.
    bool ConvertPDFFileToImages(const std::string& path, const std::string& readOptions = {});

    // Every page of a file in memory. `name` is the path to report, and `flags` go with each new image.
    bool LoadFromBytes(ByteView file, ImageFileType type, const std::string& name = {}, uint32_t flags = 0);
    // Travels: LoadFromBytes in the worker. `kind` is an ImageFileType or FileKind::kPdfToImages.
    bool LoadImageFromBytesInProcess(ByteView file, uint32_t kind);
    // A downloaded file. A PDF travels, unless its images are only to be extracted.
    bool ConvertToDIBAndSetImg(ByteView file, ImageFileType type);
    // Whatever the codec module can read, without an event. The pages' source kind is their format unless one is given.
    bool LoadImageWithDll(ByteView file, std::optional<int32_t> sourceKind = {}, uint32_t flags = 0);

    // One DIB, which is not added to the list.
    GlobalBlock LoadImageToDIBFromMem(ByteView file);
    GlobalBlock LoadRGBAToDIBFromBytes(ByteView pixels, const RgbaFormat& format);
    // A page image as a PDF module delivers it: decoded, with a resolution, and turned as its page is. Where the
    // module's DIB is all that already, the image borrows it, and is good during the page's callback only.
    bool DecodePdfPage(const SPageRecord& page, CImage& image);
    // Adds a copy of the image to the list. A worker hands it on to the service as it is, without one.
    bool AddImageCopy(const SLoadedImage& image);

    // Both replace an image by the only page of the bytes. `format` counts for ImageFileType::Rgba alone.
    bool UpdateImageWithDll(int32_t number, ByteView bytes, ImageFileType type, const RgbaFormat& format = {});
    bool UpdateImageFromPDF(int32_t number, ByteView pdf, const std::string& readOptions = {});

    // ---- Saving to files (save_images.cpp, save_tiff.cpp, save_pdf.cpp). All travel, except TIFFs and PDFs that go
    // into the cache folder. The extension of the format is appended to a path that lacks it. ----

    bool SaveAsBMPFile(const FileChoice& file, int32_t number);
    bool SaveAsJPEGFile(const FileChoice& file, int32_t number, uint16_t quality);
    bool SaveAsPNGFile(const FileChoice& file, int32_t number);
    bool SaveAsGIF(const FileChoice& file, int32_t number);  // always MethodNotSupported
    bool SaveAsTIFFFile(const FileChoice& file, ImageNumbers images, const TiffSave& options = {});
    bool SaveAsPDFFile(const FileChoice& file, ImageNumbers images, const PdfSave& options = {});

    // In this process, to exactly that path.
    bool SaveAsPNGFileInner(const std::string& path, int32_t number);

    // ---- Saving to memory, always in this process ----

    GlobalBlock SaveAsBMPToMemory(int32_t number);
    GlobalBlock SaveAsJPEGToMemory(int32_t number, uint16_t quality);
    GlobalBlock SaveAsPNGToMemory(int32_t number);
    GlobalBlock SaveAsTIFFToMemory(ImageNumbers images, uint32_t compression);
    GlobalBlock SaveAsPDFToMemory(ImageNumbers images, const PdfSave& options = {});
    // With the settings' quality and compression. BMP, JPEG and PNG take the first image only.
    GlobalBlock SaveImagesToMemory(ImageNumbers images, ImageFileType type);

    // A DIB that is not in the list. SaveAsBMPFromDIB keeps its depth; SaveAsBMPInMemory widens it to 24 bits.
    GlobalBlock SaveAsBMPFromDIB(ByteView dib);
    GlobalBlock SaveAsBMPInMemory(ByteView dib);
    GlobalBlock EncodeDIBToJpeg(ByteView dib, uint16_t quality);
    GlobalBlock EncodeDIBToPng(ByteView dib);
    GlobalBlock ConvertDIBToTiff(GlobalBlock dib, uint32_t compression);

    // ---- Pieces and copies of images (image_data.cpp) ----

    std::optional<BITMAPINFOHEADER> GetImageInfo(int32_t number);
    GlobalBlock GetSelectedAreaData(const ImageArea& area, ImageFileType type, uint16_t quality);
    // A TIFF or PDF with a page for each area; any other type takes the first area only.
    GlobalBlock GetSelectedAreaDocument(std::span<const ImageArea> areas, ImageFileType type, uint16_t quality);
    // A TIFF of the images. The region counts only when there is exactly one.
    GlobalBlock GetScaledImageData(ImageNumbers images, const RECT& region);
    // The image as the viewer shows it.
    GlobalBlock GetPng(int32_t number, const DisplayRequest& request);

    // ---- Save paths (save_paths.cpp), always in this process ----

    // The path with backslashes, or the one that the user chose.
    std::optional<std::string> PrepareSavePath(const FileChoice& file, ImageFileType type);
    // The path with an extension that suits the type, as the file-extension policy has it.
    std::string CheckSavePath(std::string path, ImageFileType type) const;

    // ---- Writing received bytes (write_bytes.cpp). These travel, except packages, which are unpacked here. ----

    // An image, a PDF or a ".txt" file; the user is always asked for the path.
    bool SaveBlobToFile(const std::string& path, ByteView bytes);
    bool SaveFile(const WriteRequest& request);
    bool SaveDataToFile(const std::string& path, ByteView bytes) { return SaveFile({path, bytes}); }

    // ---- Files (file_operations.cpp, document_files.cpp). All travel but GetFileSizeInBytes. ----

    bool FileExists(const std::string& path);
    bool FolderExists(const std::string& folder);
    // A destination that is not a full path is taken from the source's folder.
    bool KVTCopyFile(const std::string& source, const std::string& destination);
    bool KVTDeleteFile(const std::string& path);
    bool KVTDeleteFolder(const std::string& folder);
    bool DeleteFileAndDir(const std::string& path, DeleteMode mode);
    // Such as "2KB" or "1.50KB".
    std::optional<std::string> GetFileSize(const std::string& path);
    std::optional<uint64_t> GetFileSizeInBytes(const std::string& path);
    // Both give the file's bytes as they are, and a true block also for an empty file. The second is for the command of
    // its name, whose handler does the encoding.
    GlobalBlock ReadFileData(const std::string& path);
    GlobalBlock EncodeAsBase64(const std::string& path);

    std::optional<uint32_t> TiffPageCount(const std::string& path);
    // `sources` are joined by ",". GetErrorDetail describes any failure, and names the source at fault.
    bool MergeTiff(const std::string& sources, const std::string& destination);
    // The number of files written.
    std::optional<uint32_t> SplitTiff(const std::string& source, int32_t pagesPerFile, const std::string& destination);
    // Without a password, that of the settings is used.
    std::optional<uint32_t> PDFPageCount(const std::string& path, const std::optional<std::string>& password = {});
    std::optional<uint32_t> PDFType(const std::string& path, const std::optional<std::string>& password = {});
    std::optional<bool> PDFRasterizationRequired(const std::string& path,
                                                 const std::optional<std::string>& password = {});

    // ---- Dialogs (choose_files.cpp) ----

    // Travels. Gives the files chosen for opening; the one chosen for saving is told by the file-path event alone.
    std::optional<std::vector<std::string>> ShowFileDialog(const FileDialogRequest& request);

    // ---- Requests that only the worker can serve (worker_requests.cpp) ----

    // A clipboard operation on an image, or on none (kNoImage).
    bool DispatchImageOperation(MemberId operation, int32_t number, const RECT& region = kWholeImage);
    bool Print(ImageNumbers images, bool showDialog);
    std::optional<std::string> GetAddOnVersion(const std::string& name, const std::string& modulePath = {});
    bool SetOCRLanguage(const std::string& language);

    // These three give the worker's answer whenever there is one, also that of a failure.
    std::optional<StatusAnswer> ReadBarcode(int32_t number, uint32_t formats, const RECT& region);
    std::optional<StatusAnswer> OCRRecognize(const OcrRequest& request);
    std::optional<StatusAnswer> OCRProRecognize(OcrProRequest request);

    // The predictor's JSON. Predict keeps a good result as the image's OCR result.
    std::optional<std::string> Predict(int32_t number, const Json::Value& options);
    std::optional<std::string> DetectPageOrientation(int32_t number, const Json::Value& options);
    std::optional<std::string> GetOnnxEnv();

    // Asked of this process. Empty, and no error, when there is no default printer.
    std::string GetDefaultPrinterName();

    // ---- The worker's end (operation_exchange.cpp, run_operation.cpp). One operator serves one request. ----

    // Takes over the sender's settings and gives the record, which views `request`. Nothing, with the error recorded
    // and no setting changed, for a damaged one.
    std::optional<SOperationParam> LoadOperationParam(ByteView request);
    // While there is a task it gets the new images and the events, and supplies the images that AddStandIns names.
    void SetWorkerTask(IWorkerTask* task) { m_task = task; }
    // Appends an entry for each of these images of the service. Its pixels are fetched whenever it is read.
    bool AddStandIns(ImageNumbers serviceImages);
    // Runs any load, save, file or dialog operation, and gives its output, if it has any; the outcome is the error
    // code. Nothing for an operation that is not the operator's.
    std::optional<GlobalBlock> RunOperation(const SOperationParam& record);
    // The reply, with the error that is recorded now. False when memory runs out.
    GlobalBlock SaveOperationResult(const SOperationParam& record, uint32_t sequence, ByteView output = {}) const;

    // ---- Events (image_operator.cpp) ----

    enum class Occasion { BytesLoaded, FileLoaded, FileSaved };
    // Reports the error that is recorded now, and leaves it so.
    void FirePostLoadEvent(const std::string& path, ImageFileType type, Occasion occasion);

    // Called when there is no worker task. The service also calls them for the events that its worker sends.
    virtual void OnPostLoad(const std::string& /*folder*/, const std::string& /*name*/, ImageFileType /*type*/) {}
    virtual void OnGetFilePath(const SFilePathEvent& /*event*/) {}
    virtual void NotifyProgressWindow(uint16_t /*total*/, uint16_t /*current*/) {}

    bool OnBeforeAddImage(SNewImage& image) override;
    bool ConvertTo24BitBmp(GlobalBlock& dib) override;
    GlobalBlock TransformForRead(const GlobalBlock& data) override;

protected:
    // Records the thread's last system error.
    bool FailWithSystemError();
    void TakeErrorOf(const CImageOperator& other);

    // ---- The service's end (operation_exchange.cpp) ----

    // True for the service's client alone, which then runs no operation that travels in its own process.
    virtual bool HasWorker() const { return false; }
    // Sends the request to the file worker, serves it while it works, and gives the payload of its last reply. Without
    // such a reply: an empty block, with the reason recorded.
    virtual GlobalBlock DoOperationInNewProcessEx(MemberId /*operation*/, GlobalBlock /*request*/) { return {}; }

    // Clears the error and sends the record. Nothing when there is no worker: the operation is to run here.
    std::optional<WorkerAnswer> TryOperationInNewProcess(SOperationParam record, FileDialog dialog = FileDialog::AsSet);

private:
    class PdfLoad;

    // The path to write a document to in this process. Without one the save is over, one way or the other.
    struct DocumentTarget {
        std::optional<std::string> path;
        bool savedByWorker = false;
    };

    // image_operator.cpp
    bool FailWithLastError(ErrorCode code);
    // Opened for reading and judged as opened, once what a change that died left for it has been put back.
    static SJudgedFile OpenSettledFile(const std::string& path);
    bool Conclude(ErrorCode code, const CAddOnBase& front);
    bool CheckPathExists(const std::string& path, PathType expected);
    bool ShowsDialog(FileDialog dialog) const;
    std::string ReadOptionsOr(const std::string& given) const;
    void OnLoadSaveProgress(int32_t index, int32_t total);
    PageHandler ProgressHandler();
    void FireGetFilePathEvent(const SFilePathEvent& event);

    // operation_exchange.cpp
    SOperatorState SaveMember(FileDialog dialog) const;
    void LoadMember(SOperatorState state);
    WorkerAnswer LoadOperationResult(MemberId operation, ByteView reply);
    std::optional<StatusAnswer> StatusOf(const WorkerAnswer& answer);
    std::optional<uint32_t> NumberOf(const WorkerAnswer& answer);
    template <class T>
    std::optional<T> DataOf(const WorkerAnswer& answer);

    // run_operation.cpp
    GlobalBlock RunLoadFile(const LoadRequest& request);
    void RunSave(MemberId operation, const SaveRequest& request);

    // load_images.cpp
    bool LoadImageFiles(std::span<const SImageFileItem> files, const std::string& readOptions);
    bool OpenFileOfType(const std::string& path, ImageFileType type, const std::string& readOptions);
    bool LoadWholeFile(const std::string& path, ImageFileType type);
    bool LoadMultiPageFile(const std::string& path);
    bool OpenImageFromMemory(ByteView file);
    PageHandler AddingHandler(uint32_t flags);
    bool FinishTask(bool succeeded, Collection collection);

    // load_pdf.cpp
    bool LoadPDFFile(const std::string& path, const std::string& readOptions);
    bool LoadPDFWithDll(const PdfSource& source, const std::string& readOptions);

    // save_images.cpp, save_tiff.cpp, save_pdf.cpp
    bool SaveOneImage(MemberId operation, const FileChoice& file, int32_t number, ImageFileType type, uint16_t quality);
    bool WriteImageFile(const std::string& path, int32_t number, ImageFileType type, uint16_t quality);
    GlobalBlock SaveOneImageToMemory(int32_t number, ImageFileType type, uint16_t quality);
    GlobalBlock EncodeDIB(ByteView dib, ImageFileType type, uint16_t quality);
    SharedDib ReadImage(int32_t number);
    std::vector<CCachedImagePtr> HoldImages(ImageNumbers images);
    bool CheckBitDepths(ImageNumbers images, std::initializer_list<int> allowed, ErrorCode refusal);
    bool CheckTiffCompression(ImageNumbers images, uint32_t compression);
    bool CheckPdfCompression(ImageNumbers images, uint32_t compression);

    // image_data.cpp
    GlobalBlock CropImageRegion(ByteView dib, const RECT& region);
    GlobalBlock CopyArea(const ImageArea& area);

    // save_paths.cpp
    DocumentTarget RouteDocumentSave(MemberId operation, const FileChoice& file, const SaveRequest& request,
                                     ImageFileType type);
    std::optional<std::string> PrepareImageFile(const FileChoice& file, ImageFileType type);
    std::optional<std::string> FinishSavePath(std::string path, ImageFileType type);
    bool PrepareFolderOf(const std::string& path, const char* operation);
    bool CheckPathLength(const std::string& path);

    // write_bytes.cpp, file_operations.cpp, document_files.cpp
    bool InstallPackage(const WriteRequest& request);
    bool WriteReceivedBytes(const std::string& path, const WriteRequest& request);
    bool WriteJudgedFileAtomically(const std::string& target, const std::function<bool(HANDLE)>& write,
                                   const std::function<void(HANDLE)>& finish = {});
    bool MergeTiffWithDll(std::span<const std::string> files, const std::string& destination);
    std::optional<std::string> AdmitSplitParts(CImaging& codec, const std::string& source, ByteView content,
                                               int32_t pagesPerFile, const std::string& destination);
    GlobalBlock ReadFileDataInner(const std::string& path);
    bool CopyFileAtomically(HANDLE source, const std::string& target);

    // judged_folders.cpp
    // The file of that name in the folder, which a rename is to replace, judged as opened and made writable; true where
    // there is none.
    bool ClearReadOnlyInPlace(HANDLE folder, std::string_view name);
    // A module writes by name. It is given a folder of its own, made just now under a temporary name that nobody knows
    // inside the folder that was judged (of the target), and what it wrote there is renamed into place relative to that
    // folder's handle: a folder on the way swapped for a link meanwhile leads the module's writes to where no such
    // folder is. The folder goes when this does, with what the module left in it.
    class ModuleOutput {
    public:
        ModuleOutput(CImageOperator& owner, HANDLE folder, const std::string& target);
        ~ModuleOutput();
        ModuleOutput(const ModuleOutput&) = delete;
        ModuleOutput& operator=(const ModuleOutput&) = delete;

        explicit operator bool() const { return static_cast<bool>(m_own); }
        std::string PathOf(std::string_view name) const;
        bool PutInPlace(std::string_view name);

    private:
        CImageOperator& m_owner;
        HANDLE m_folder;
        UniqueHandle m_own;
        std::string m_path;  // as the judged handle gave it
    };
    template <class T>
    std::optional<uint32_t> QueryPdf(MemberId operation, const std::string& path,
                                     const std::optional<std::string>& password,
                                     AddOnResult<T> (CPDFAddOn::*query)(const PdfSource&, const std::string&));

    // choose_files.cpp
    std::optional<std::vector<SImageFileItem>> GetOpenFileWithFilter(const FileChoice& file, ImageFileType type);
    std::optional<std::vector<std::string>> GetOpenFilePath(OpenDialogOptions options, bool announce);
    std::optional<std::string> GetSavedFilePath(SaveDialogOptions options);
    void ReportDialogFailure(bool saveDialog, uint32_t extendedError);
    HWND DialogOwner() const;

    // worker_requests.cpp
    WorkerAnswer AskWorker(SOperationParam record);
    WorkerAnswer AskWorkerAboutImage(MemberId operation, int32_t number, ImageRequest request);
    std::optional<std::string> RunPredictorOperation(std::string_view method, int32_t number, Json::Value options);

    mutable std::mutex m_settingsLock;  // guards the next two
    SOperatorSettings m_settings;
    std::string m_loadSourceInfo;

    std::atomic<HWND> m_progressWindow = nullptr;
    HWND m_dialogOwner = nullptr;
    IWorkerTask* m_task = nullptr;
    bool m_convert32Bit = true;
};

// The data of a successful StatusAnswer that consists of one field.
template <class T>
std::optional<T> CImageOperator::DataOf(const WorkerAnswer& answer) {
    const auto status = answer.succeeded ? StatusOf(answer) : std::nullopt;
    if (!status) return std::nullopt;
    auto data = UnpackRecord<T>(status->data);
    if (!data) Fail(ErrorCode::GeneralFailure);
    return data;
}
