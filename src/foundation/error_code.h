// The error codes that operations record and answers carry. The numbers are part of the protocol. Besides the named
// ones, an ErrorCode may hold any TWAIN condition code, GDI+ status or system error, made by the functions below.
// Their texts are in error_text.h.
#pragma once

#include <cstdint>
#include <type_traits>

enum class ErrorCode : int32_t {
    Success = 0,

    // TWAIN condition codes: -1000 less the code.
    GeneralFailure = -1001,
    LowMemory = -1002,
    SourceNotFound = -1003,
    MaxConnections = -1004,
    OperationError = -1005,
    BadCapability = -1006,
    BadProtocol = -1009,
    ValueOutOfRange = -1010,
    OperationOutOfSequence = -1011,
    BadDestination = -1012,
    CapabilityUnsupported = -1013,
    CapabilityBadOperation = -1014,
    CapabilitySequenceError = -1015,
    FileProtected = -1016,
    FileExists = -1017,
    FileNotFound = -1018,
    FolderNotEmpty = -1019,
    PaperJam = -1020,
    PaperDoubleFeed = -1021,
    FileWriteError = -1022,
    DeviceOffline = -1023,
    CoverOpen = -1024,
    DamagedCorner = -1025,
    FocusError = -1026,
    DocumentTooLight = -1027,
    DocumentTooDark = -1028,
    NoMedia = -1029,

    // Source manager, files, images and local storage.
    CannotOpenSourceManager = -1030,
    SequenceError = -1031,
    UserCancelled = -1032,
    InvalidIndex = -1033,
    InvalidValue = -1034,
    NoImage = -1035,
    FileReadError = -1036,
    PropertyIdUnsupported = -1037,
    OtherFailure = -1038,
    InsufficientDiskSpace = -1039,
    UidNotFound = -1040,
    UidEmpty = -1041,
    PasswordTooLong = -1042,
    InvalidPassword = -1043,
    StorageInUse = -1044,
    StorageInvalid = -1045,
    MultipleImageUpdate = -1050,
    InvalidBlob = -1051,
    BmpFileError = -1070,
    JpegFileError = -1071,
    JpegBitDepthUnsupported = -1073,
    JpegGrayConversionFailed = -1074,
    TiffGeneralError = -1080,
    TiffFormatError = -1081,
    BmpFormatError = -1090,
    PngFormatError = -1100,
    Jpeg2000FormatError = -1101,
    UnrecognizedExtension = -1110,
    FormatNotSupported = -1111,
    ImageTooLarge = -1112,
    PdfModuleFailed = -1119,
    PdfPasswordRefused = -1120,
    PdfFormatError = -1200,

    // GDI+ statuses: -1200 less the status.
    GdiPlusGenericError = -1201,
    GdiPlusLastError = -1231,

    // Network transfers.
    InternetSessionFailed = -2000,
    HttpRequestError = -2001,
    HttpServerError = -2002,
    HttpProcessError = -2003,
    FileTooBigForFtp = -2004,
    SelectedImagesSizeNotCalled = -2005,
    NoMoreData = -2006,
    Busy = -2007,

    // The command interface, add-ons, access switches and tokens.
    PropertyReadOnly = -2110,
    PropertyNotFound = -2111,
    MethodNotFound = -2112,
    InvalidParameter = -2113,
    CertificateNotFound = -2114,
    FileDialogFailed = -2115,
    OpenFilesFailed = -2116,
    PropertyNotSupported = -2117,
    MethodNotSupported = -2118,
    BarcodeFailed = -2119,
    OcrFailed = -2120,
    PropertyNotSupportedByDevice = -2122,
    WrongDeviceType = -2123,
    AddOnFailed = -2126,
    DriverTypeFixed = -2128,
    ModuleFailed = -2129,
    MemoryLimitExceeded = -2130,
    FolderNotFound = -2132,
    ScanDisallowed = -2133,
    LocalFilesDisallowed = -2134,
    WebcamDisallowed = -2135,
    ServiceDisallowed = -2136,
    CorsBlocked = -2137,
    ServiceLocked = -2138,
    TokenExpired = -2139,
    TokenInvalid = -2140,

    // Requests. Most have their description in ErrorMessageConstants (constants.h), not in ErrorCodeToText.
    InvalidParameterType = -2201,
    InvalidParameterCount = -2202,
    InvalidJsonCommand = -2204,
    UnsupportedBrowser = -2205,
    CommandParseFailed = -2206,
    ScriptOutdated = -2207,
    OriginMismatch = -2210,
    InvalidIndices = -2211,
    ApiRemoved = -2214,
    FileTypeNotSupported = -2215,
    SystemFolderForbidden = -2216,
    OcrFilesMissing = -2217,
    UploadTooLarge = -2313,

    // Webcams, time-outs and paths.
    WebcamFailed = -2400,
    CreateDevEnumFailed = -2401,
    CreateEnumMonikerFailed = -2402,
    VideoProcAmpUnsupported = -2403,
    CameraControlUnsupported = -2404,
    AutoModeUnsupported = -2405,
    NoWebcam = -2406,
    VideoWindowFailed = -2407,
    FilterGraphFailed = -2408,
    SampleGrabberFailed = -2409,
    NullRendererFailed = -2410,
    AddFilterFailed = -2411,
    BuildGraphFailed = -2412,
    RegisterGraphFailed = -2413,
    Timeout = -2415,
    InvalidDestination = -2416,
    MultiPageTiff = -2417,
    FolderExists = -2418,
    CannotFindFile = -2419,
    CannotFindPath = -2420,

    // Image input and output.
    ImageFileNotFound = -2501,
    FileNameEmpty = -2502,
    SourceFileNameEmpty = -2503,
    DestinationFileNameEmpty = -2504,
    OpenFileFailed = -2505,
    OpenTiffFailed = -2506,
    ReadImageHeaderFailed = -2507,
    NotTiffFile = -2508,
    TiffPageOutOfRange = -2509,
    TiffWriteError = -2510,
    TiffWriteDataError = -2511,
    TiffImageAllocationFailed = -2512,
    TiffLineAllocationFailed = -2513,
    TiffReadError = -2514,
    TiffDataAllocationFailed = -2515,
    TiffReadDataFailed = -2516,
    TiffColorMapAllocationFailed = -2517,
    TiffReadPageError = -2518,
    TiffJpegBitDepthUnsupported = -2519,
    NotImageFile = -2520,
    ImageReadError = -2521,
    NullPointer = -2522,
    TiffWritePageError = -2523,
    OpenFileDenied = -2524,
    SaveFileDenied = -2525,
    SaveFileFailed = -2526,
    OnlyTiffCanMerge = -2527,
    TiffSeparatedUnsupported = -2528,
    TiffStripReadFailed = -2529,
    PngCodecError = -2530,
    JpegCodecError = -2531,
    TiffSourceImageMissing = -2532,
    ZeroSizeAllocation = -2533,
    DibFormatError = -2534,
    InvalidCropArea = -2535,
    ImageModuleLoadFailed = -2580,
    PdfModuleLoadFailed = -2581,
    ImageProcessModuleLoadFailed = -2582,
    DeviceParseFailed = -2583,
    NotPdfFile = -2700,
};

template <class Enum>
requires std::is_enum_v<Enum>
constexpr std::underlying_type_t<Enum> ToInt(Enum value) {
    return static_cast<std::underlying_type_t<Enum>>(value);
}

inline constexpr int32_t kTwainErrorBase = -1000;
inline constexpr int32_t kGdiPlusErrorBase = -1200;
inline constexpr int32_t kSystemErrorBase = -3000;

// A condition code (1 to 32767) as an error code. Any other value is taken to be an error code already.
constexpr ErrorCode TwainCCToErrorCode(int32_t code) {
    return static_cast<ErrorCode>(code >= 1 && code <= INT16_MAX ? kTwainErrorBase - code : code);
}

constexpr ErrorCode GdiPlusStatusToErrorCode(int32_t status) {
    return status == 0 ? ErrorCode::Success : static_cast<ErrorCode>(kGdiPlusErrorBase - status);
}

// A Windows or WinInet error as an error code; no error gives Success.
constexpr ErrorCode MakeSystemErrorCode(uint32_t error) {
    return error == 0 ? ErrorCode::Success : static_cast<ErrorCode>(static_cast<uint32_t>(kSystemErrorBase) - error);
}

// The thread's last system error, to be asked right after a failure. Never Success: a failure that set no error gives
// GeneralFailure.
ErrorCode LastSystemErrorCode();
