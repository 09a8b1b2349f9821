/*
 * Finds the text for an error code by asking several sources in a fixed order. CErrorText::GetText
 * is the widest entry: it tries the fixed program messages, then the HTTP, stored and GDI+ cases,
 * and last the messages of Windows itself. ErrorCodeToText serves the program messages alone, and
 * FormatSystemError the numbers of Windows and WinInet alone. The order matters, because a code
 * with a fixed message never reaches the later steps. The lookups keep nothing between calls;
 * GetText only reads the text stored in its object.
 */
#include "foundation/error_text.h"

#include <algorithm>

#include "foundation/constants.h"
#include "foundation/handles.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

namespace {

// One row of the message list. Rows are searched from the top by code, so their order has no
// effect on the result as long as no code appears twice; of two rows with one code, the first
// would win.
struct ErrorMessage {
    ErrorCode code;
    // Views a literal or a constant that lasts as long as the process, which is why
    // ErrorCodeToText can hand the view out without a copy.
    std::string_view text;
};

// Pages show and compare these texts, so their spelling stays as it is.
constexpr ErrorMessage kProgramErrorMessages[] = {
    {ErrorCode::Success, "Successful."},
    {ErrorCode::GeneralFailure, "General failure."},
    {ErrorCode::LowMemory, "Not enough memory to perform operation."},
    {ErrorCode::SourceNotFound, "Source Manager unable to find the specified Source."},
    {ErrorCode::MaxConnections, "Source is connected to maximum supported number of applications."},
    {ErrorCode::OperationError, "Source or Source Manager reported an error to the user and handled the error."},
    {ErrorCode::BadCapability,
     "Capability not supported by Source or operation is not supported on capability, or capability had dependencies "
     "on other capabilities and cannot be operated upon at this time."},
    {ErrorCode::BadProtocol, "Unrecognized operation triplet."},
    {ErrorCode::ValueOutOfRange, "Data parameter out of supported range."},
    {ErrorCode::OperationOutOfSequence, "Operation out of expected sequence."},
    {ErrorCode::BadDestination, "Unknown destination in DSM_Entry."},
    {ErrorCode::CapabilityUnsupported, "Capability not supported by source."},
    {ErrorCode::CapabilityBadOperation, "Operation not supported by capability."},
    {ErrorCode::CapabilitySequenceError,
     "Capability has dependancy on other capability and cannot be operated upon at this time."},
    {ErrorCode::FileProtected, "File System operation is denied (file is protected)."},
    {ErrorCode::FileExists, "Operation failed because file already exists."},
    {ErrorCode::FileNotFound, "File not found."},
    {ErrorCode::FolderNotEmpty, "Operation failed because directory is not empty."},
    {ErrorCode::PaperJam, "The feeder is jammed."},
    {ErrorCode::PaperDoubleFeed, "The feeder detected multiple pages."},
    {ErrorCode::FileWriteError, "Error writing file."},
    {ErrorCode::DeviceOffline, "The device went offline prior to or during this operation."},
    {ErrorCode::CoverOpen, "Cover or door is open."},
    {ErrorCode::DamagedCorner, "Document has a damaged corner."},
    {ErrorCode::FocusError, "Focusing error during document capture."},
    {ErrorCode::DocumentTooLight, "Document is too light."},
    {ErrorCode::DocumentTooDark, "Document is too dark."},
    {ErrorCode::NoMedia, "Source has nothing to capture."},
    {ErrorCode::CannotOpenSourceManager,
     "Can not open Source Manager. TWAINDSM.dll is missing or is in use by another application."},
    {ErrorCode::SequenceError,
     "Sequence error. The operation can not be performed upon the current Source Manager or Source state."},
    {ErrorCode::UserCancelled, "User cancelled the operation."},
    {ErrorCode::InvalidIndex, "Invalid index."},
    {ErrorCode::InvalidValue, "Invalid value."},
    {ErrorCode::NoImage, "There is no image."},
    {ErrorCode::FileReadError, "Error reading file."},
    {ErrorCode::PropertyIdUnsupported, "The specified property ID is not supported for the specified property set."},
    {ErrorCode::InsufficientDiskSpace, "Insufficient disk space."},
    {ErrorCode::UidNotFound, "The uid does not exist."},
    {ErrorCode::UidEmpty, "The uid cannot be empty."},
    {ErrorCode::PasswordTooLong, "Password must not exceed 32 characters in length."},
    {ErrorCode::InvalidPassword, "Password invalid."},
    {ErrorCode::StorageInUse, "Local storage is in use."},
    {ErrorCode::StorageInvalid, "Local storage is invalid."},
    {ErrorCode::MultipleImageUpdate, "It does not support updates for multiply images."},
    {ErrorCode::InvalidBlob, "Invalid blob or unsupported type of blob."},
    {ErrorCode::BmpFileError, "BMP file or format error."},
    {ErrorCode::JpegFileError, "JPEG file or format error."},
    {ErrorCode::JpegBitDepthUnsupported,
     "Only 24-bit true color bmp and 8-bit gray-scaled image are supported for JPEG compression."},
    {ErrorCode::JpegGrayConversionFailed, "Cannot convert to 8-bit gray-scaled image for JPEG compression."},
    {ErrorCode::TiffGeneralError, "General TIFF error."},
    {ErrorCode::TiffFormatError, "TIFF format error or not supported."},
    {ErrorCode::BmpFormatError, "BMP format error or not supported."},
    {ErrorCode::PngFormatError, "PNG format error or not supported."},
    {ErrorCode::Jpeg2000FormatError, "JPEG2000 format error or not supported."},
    {ErrorCode::UnrecognizedExtension, "Unrecognized file extension."},
    {ErrorCode::FormatNotSupported, "This format is not currently supported."},
    {ErrorCode::ImageTooLarge, "The image is too large."},
    {ErrorCode::PdfFormatError, "PDF format error or not supported."},
    {ErrorCode::InternetSessionFailed, "Can not initiate the internet session."},
    {ErrorCode::HttpRequestError, "HTTP request error."},
    {ErrorCode::HttpServerError, "HTTP server error."},
    {ErrorCode::FileTooBigForFtp, "The file is too big for FTP."},
    {ErrorCode::SelectedImagesSizeNotCalled, "Please call GetSelectedImagesSize first."},
    {ErrorCode::NoMoreData, "No more data."},
    {ErrorCode::Busy, "The system is busy, some operations are not completed. Please try later."},
    {ErrorCode::PropertyReadOnly, "The property is readonly."},
    {ErrorCode::PropertyNotFound, "The property does not exist."},
    {ErrorCode::MethodNotFound, "The method does not exist."},
    {ErrorCode::InvalidParameter, "The parameter is not valid."},
    {ErrorCode::InvalidParameterType, ErrorMessageConstants::kInvalidParameterType},
    {ErrorCode::CertificateNotFound, "Could not find the desired certificate."},
    {ErrorCode::FileDialogFailed, "Failed to open file dialog box."},
    {ErrorCode::OpenFilesFailed, "Failed to open some file(s)."},
    {ErrorCode::PropertyNotSupported, "The current version does not support this property."},
    {ErrorCode::MethodNotSupported, "The current version does not support this method."},
    {ErrorCode::PropertyNotSupportedByDevice, "The property is not supported by current device type."},
    {ErrorCode::WrongDeviceType, "Wrong device type."},
    {ErrorCode::DriverTypeFixed, "You can only change image capture driver type before getting any driver source."},
    {ErrorCode::MemoryLimitExceeded, "Exceed memory limit."},
    {ErrorCode::FolderNotFound, "Folder not found."},
    {ErrorCode::ScanDisallowed, "You have disabled the scanning process out of security concerns."},
    {ErrorCode::LocalFilesDisallowed, "You have disallowed access to local files out of security concerns."},
    {ErrorCode::WebcamDisallowed, "You have disallowed access to local Webcams out of security concerns."},
    {ErrorCode::ServiceDisallowed, "You have disallowed access to the service out of security concerns."},
    {ErrorCode::CorsBlocked, "Cross-Origin Resource Sharing (CORS) policy is blocking the access."},
    {ErrorCode::ServiceLocked, "The service is currently locked."},
    {ErrorCode::TokenExpired, "The token has expired."},
    {ErrorCode::TokenInvalid, "The token is invalid."},
    {ErrorCode::OriginMismatch,
     "The supplied origin is not for the specified client. Current request is therefore not allowed access."},
    {ErrorCode::UploadTooLarge, "The size of the images you are about to upload has exceeded the limit."},
    {ErrorCode::FileTypeNotSupported, ErrorMessageConstants::kFileTypeNotSupported},
    {ErrorCode::SystemFolderForbidden, ErrorMessageConstants::kSystemFolderForbidden},
    {ErrorCode::CreateDevEnumFailed, "Create ICreateDevEnum interface failed."},
    {ErrorCode::CreateEnumMonikerFailed, "Create IEnumMoniker interface failed."},
    {ErrorCode::VideoProcAmpUnsupported, "The camera does not support IAMVideoProcAmp interface."},
    {ErrorCode::CameraControlUnsupported, "The camera does not support IAMCameraControl interface."},
    {ErrorCode::AutoModeUnsupported, "The property does not support auto capability."},
    {ErrorCode::NoWebcam, "No webcam device is found."},
    {ErrorCode::VideoWindowFailed, "Could not get video window interface"},
    {ErrorCode::FilterGraphFailed, "Could not create filter graph."},
    {ErrorCode::SampleGrabberFailed, "Could not create SampleGrabber (isqedit.all registered?)."},
    {ErrorCode::NullRendererFailed, "Unable to make NULL renderer"},
    {ErrorCode::AddFilterFailed, "Can't add the filter to graph"},
    {ErrorCode::BuildGraphFailed, "Can't build the graph"},
    {ErrorCode::RegisterGraphFailed, "Failed to register filter graph with ROT."},
    {ErrorCode::Timeout, "Operation time out."},
    {ErrorCode::InvalidDestination, "Destination is incorrect. Please specify a full file path."},
    {ErrorCode::MultiPageTiff, "This file is a multiple page tiff file."},
    {ErrorCode::FolderExists, "Operation failed because folder already exists."},
    {ErrorCode::CannotFindFile, "The system cannot find the file specified."},
    {ErrorCode::CannotFindPath, "The system cannot find the path specified."},
    {ErrorCode::ImageFileNotFound, "File not found."},
    {ErrorCode::FileNameEmpty, "Filename cannot be empty."},
    {ErrorCode::SourceFileNameEmpty, "Source filename cannot be empty."},
    {ErrorCode::DestinationFileNameEmpty, "Destination filename cannot be empty."},
    {ErrorCode::OpenFileFailed, "Open file failed."},
    {ErrorCode::OpenTiffFailed, "Open tiff failed."},
    {ErrorCode::ReadImageHeaderFailed, "Read image header failed."},
    {ErrorCode::NotTiffFile, "Not a tiff file."},
    {ErrorCode::TiffPageOutOfRange, "Tiff index page out of range."},
    {ErrorCode::TiffWriteError, "Error writing tiff file."},
    {ErrorCode::TiffWriteDataError, "Error writing tiff file."},
    {ErrorCode::TiffImageAllocationFailed, "Cannot allocate tiff image."},
    {ErrorCode::TiffLineAllocationFailed, "Cannot allocate tiff line buffer."},
    {ErrorCode::TiffReadError, "Error reading tiff file."},
    {ErrorCode::TiffDataAllocationFailed, "Cannot allocate tiff data."},
    {ErrorCode::TiffReadDataFailed, "Read tiff data failed."},
    {ErrorCode::TiffColorMapAllocationFailed, "Cannot allocate tiff cmap."},
    {ErrorCode::TiffReadPageError, "Error reading tiff file."},
    {ErrorCode::TiffJpegBitDepthUnsupported, "Only gray or true color can be save as JPEG in Tiff."},
    {ErrorCode::NotImageFile, "Not an image file."},
    {ErrorCode::ImageReadError, "Error reading image file."},
    {ErrorCode::NullPointer, "Null pointer error."},
    {ErrorCode::TiffWritePageError, "Error writing tiff file."},
    {ErrorCode::OpenFileDenied, "Open file denied."},
    {ErrorCode::SaveFileDenied, "Save file denied."},
    {ErrorCode::SaveFileFailed, "Save file failed."},
    {ErrorCode::OnlyTiffCanMerge, "Only merge tiff file."},
    {ErrorCode::TiffSeparatedUnsupported, "Cannot handle seperated image without 4 samples/pixel."},
    {ErrorCode::TiffStripReadFailed, "Cannot read encoded strip."},
    {ErrorCode::PngCodecError, "PNG format error or not supported."},
    {ErrorCode::JpegCodecError, "Jpeg format error or not supported."},
    {ErrorCode::TiffSourceImageMissing, "Error writing tiff: failed to get source image."},
    {ErrorCode::ZeroSizeAllocation, "Alloc zero size."},
    {ErrorCode::DibFormatError, "DIB format error or not supported."},
    {ErrorCode::InvalidCropArea, "Invalid crop area."},
    {ErrorCode::ImageModuleLoadFailed, "Error loading image dll."},
    {ErrorCode::PdfModuleLoadFailed, "Error loading pdf dll."},
    {ErrorCode::NotPdfFile, "Not a pdf file."},
};

// The codes whose text is whatever their raiser stored.
constexpr ErrorCode kStoredTextCodes[] = {
    ErrorCode::WebcamFailed, ErrorCode::AddOnFailed,        ErrorCode::OcrFailed,       ErrorCode::BarcodeFailed,
    ErrorCode::ModuleFailed, ErrorCode::PdfPasswordRefused, ErrorCode::PdfModuleFailed, ErrorCode::OtherFailure,
};

constexpr uint32_t kFirstWinInetError = 12000;
// Both ends belong to the range: 12175 is looked up in wininet.dll, 12176 among the system's own
// messages.
constexpr uint32_t kLastWinInetError = 12175;
constexpr int32_t kFirstHttpFailure = 400;
// With the bound above, this covers the 4xx and 5xx statuses, the ones that GetText quotes. 399
// and 600 fall outside.
constexpr int32_t kLastHttpFailure = 599;

// Takes the positive Windows number, not an ErrorCode: -15007 has to be turned back into 12007
// first. The answer decides both where the message is looked up and whether GetText adds the
// stored text to it.
bool IsWinInetError(uint32_t error) {
    return error >= kFirstWinInetError && error <= kLastWinInetError;
}

// Asks Windows for the message of an error number. WinInet keeps its messages in its own DLL, so
// those numbers need that module, while the others are found in the system's table. Gives nothing
// when the module cannot be loaded or the number has no message; FormatSystemError then falls back
// on the number.
std::optional<std::string> LoadSystemMessage(uint32_t error) {
    // Declared outside the branch because the module must stay loaded until FormatMessageW has
    // read from it. For other errors it stays empty, which also selects the system's table below.
    UniqueModule winInet;
    if (IsWinInetError(error)) {
        // The flag limits the search to the System32 folder, so a DLL of the same name beside the
        // program or in the current folder is not picked up.
        winInet.reset(::LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!winInet) return std::nullopt;
    }
    // Windows allocates the buffer, so no message length has to be guessed. Placeholders such as
    // %1 stay in the text as they are: no arguments are passed, and without IGNORE_INSERTS a
    // message that has placeholders would look for them.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (winInet ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    // Owns the buffer that FormatMessageW allocates, which the caller has to free with LocalFree.
    UniqueLocal<wchar_t*> message;
    // With ALLOCATE_BUFFER the function expects the address of a pointer in a parameter declared
    // as a plain string, hence the cast, and the 0 is a minimum size, not a capacity. The neutral
    // language lets Windows choose by its own order, so the wording can differ between machines
    // and should not be compared.
    const DWORD length = ::FormatMessageW(flags, winInet.get(), error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                          reinterpret_cast<wchar_t*>(message.put()), 0, nullptr);
    if (length == 0) return std::nullopt;
    // Converts into a string of its own before the system's buffer is released.
    return WStringToUtf8(message.get());
}

}  // namespace

// Covers only codes with a fixed message. Nothing is no error here: system errors, GDI+ statuses
// and codes with stored texts have no row, and GetText goes on to its other sources for them.
std::optional<std::string_view> ErrorCodeToText(ErrorCode code) {
    const auto message = std::ranges::find(kProgramErrorMessages, code, &ErrorMessage::code);
    if (message == std::end(kProgramErrorMessages)) return std::nullopt;
    return message->text;
}

std::string FormatSystemError(uint32_t error) {
    // The signed view refuses 0 and every number with the top bit set: 0x80070005 becomes negative
    // and gives an empty text, while 5 goes on to the lookup.
    if (static_cast<int32_t>(error) <= 0) return {};
    const auto message = LoadSystemMessage(error);
    // Keeps the number visible when Windows has no words for it.
    if (!message) return "error code: " + std::to_string(error);
    // System messages usually end in a carriage return and a line feed. The line feed is last, so
    // it has to go first: "Denied.\r\n" becomes "Denied.\r" and then "Denied." In the other order
    // the carriage return would stay.
    return std::string(TrimCharBothEnds(TrimCharBothEnds(*message, '\n'), '\r'));
}

// Tries its sources from the most specific to the most general and returns at the first that fits.
// The status matters only for HttpProcessError. The result is empty for a code that no source
// knows.
std::string CErrorText::GetText(ErrorCode code, int32_t httpStatus) const {
    // Its own words are those of a write; a refused read or removal gives its own.
    if (code == ErrorCode::SystemFolderForbidden && !m_errorString.empty()) return m_errorString;
    // Comes before the branches below, so a code they handle must not get a row in the list: a row
    // for HttpProcessError would hide the status, and one for OcrFailed the stored text.
    if (const auto text = ErrorCodeToText(code)) return std::string(*text);
    if (code == ErrorCode::HttpProcessError) {
        // 404 gives "HTTP process error: 404"; 0, 200 or any other status outside the range gives
        // the sentence without a number.
        const bool failureStatus = httpStatus >= kFirstHttpFailure && httpStatus <= kLastHttpFailure;
        return failureStatus ? "HTTP process error: " + std::to_string(httpStatus) : "HTTP process error.";
    }
    if (std::ranges::find(kStoredTextCodes, code) != std::end(kStoredTextCodes)) {
        // These codes have no words of their own, so without a stored text there is only the
        // general phrase.
        return m_errorString.empty() ? "Unknown error." : m_errorString;
    }
    // The codes are negative, so the last one, -1231, is the lower bound. Status 2, for instance,
    // arrives as -1202. PdfFormatError at -1200 lies just outside and has its own message anyway.
    if (code >= ErrorCode::GdiPlusLastError && code <= ErrorCode::GdiPlusGenericError) {
        return "A generic error occurred in GDI+.";
    }
    // System errors begin below -3000. What is left above has no text here, such as
    // InvalidJsonCommand at -2204 or a positive code like 2, and gives an empty string.
    if (ToInt(code) >= kSystemErrorBase) return {};
    // Undoes MakeSystemErrorCode: -3005 gives 5 and -15007 gives 12007. The check above ensures
    // that the difference is at least 1, so it fits the unsigned type.
    const uint32_t error = kSystemErrorBase - ToInt(code);
    // What a server refused says its own reply best.
    if (IsWinInetError(error) && !m_errorString.empty()) return FormatSystemError(error) + ": " + m_errorString;
    // Reached by the remaining system errors, and by WinInet errors for which no text was stored.
    return FormatSystemError(error);
}
