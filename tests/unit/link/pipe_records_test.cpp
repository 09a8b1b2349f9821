// A 32-bit scan worker talks with a 64-bit service, so what crosses the pipe must be written to the same bytes by both.
// The suite runs in both builds, and each must give every record exactly the size and digest written down here: a
// field whose width follows the bitness (a size_t, a pointer, a handle, a WPARAM) changes both. The static_asserts
// below say which field it was: where each field of a record that crosses as it lies in memory sits, and how wide each
// number of a record that is written field by field is.
#include <gmock/gmock.h>

#include <cstddef>
#include <functional>

#include "addons/webcam_records.h"
#include "foundation/digest.h"
#include "foundation/string_utils.h"
#include "imageio/operation_events.h"
#include "imageio/operation_record.h"
#include "twain/broker_copy_header.h"
#include "twain/ext_info_record.h"
#include "twain/twain_base.h"
#include "worker/link/packet.h"
#include "worker/link/page_section.h"

// The packet header, the receipt among them, and the scanner dialog's event cross as they are.
static_assert(offsetof(TaskPackageHeader, task) == 0 && sizeof(TaskPackageHeader::task) == 4);
static_assert(offsetof(TaskPackageHeader, sequence) == 4 && sizeof(TaskPackageHeader::sequence) == 4);
static_assert(offsetof(TaskPackageHeader, status) == 8 && sizeof(TaskPackageHeader::status) == 4);
static_assert(offsetof(TaskPackageHeader, clientEvent) == 12 && sizeof(TaskPackageHeader::clientEvent) == 8);
static_assert(offsetof(TaskPackageHeader, workerEvent) == 20 && sizeof(TaskPackageHeader::workerEvent) == 8);
static_assert(offsetof(TaskPackageHeader, size) == 28 && sizeof(TaskPackageHeader::size) == 4);
static_assert(offsetof(TaskPackageHeader, data) == 32 && sizeof(TaskPackageHeader::data) == 8);
static_assert(offsetof(TaskPackageHeader, event) == 40 && sizeof(TaskPackageHeader::event) == 4);
static_assert(offsetof(TaskPackageHeader, error) == 44 && sizeof(TaskPackageHeader::error) == 4);
static_assert(offsetof(TaskPackageHeader, value) == 48 && sizeof(TaskPackageHeader::value) == 4);
static_assert(offsetof(TaskPackageHeader, showUI) == 52 && sizeof(TaskPackageHeader::showUI) == 4);
static_assert(offsetof(TaskPackageHeader, started) == 56 && sizeof(TaskPackageHeader::started) == 2);
static_assert(offsetof(TaskPackageHeader, nonScanFlag) == 58 && sizeof(TaskPackageHeader::nonScanFlag) == 4);

static_assert(offsetof(ScannerUIEventRecord, sequence) == 0 && sizeof(ScannerUIEventRecord::sequence) == 4);
static_assert(offsetof(ScannerUIEventRecord, type) == 4 && sizeof(ScannerUIEventRecord::type) == 4);
static_assert(offsetof(ScannerUIEventRecord, window) == 8 && sizeof(ScannerUIEventRecord::window) == 8);
static_assert(offsetof(ScannerUIEventRecord, x) == 16 && sizeof(ScannerUIEventRecord::x) == 4);
static_assert(offsetof(ScannerUIEventRecord, y) == 20 && sizeof(ScannerUIEventRecord::y) == 4);
static_assert(offsetof(ScannerUIEventRecord, windows) == 24 && sizeof(ScannerUIEventRecord::windows) == 260);

static_assert(offsetof(PageSectionWish, turn) == 0 && sizeof(PageSectionWish::turn) == 4);
static_assert(offsetof(PageSectionWish, size) == 4 && sizeof(PageSectionWish::size) == 8);
static_assert(offsetof(PageSectionGrant, section) == 0 && sizeof(PageSectionGrant::section) == 8);
static_assert(offsetof(PageSectionRecord, turn) == 0 && sizeof(PageSectionRecord::turn) == 4);
static_assert(offsetof(PageSectionRecord, size) == 4 && sizeof(PageSectionRecord::size) == 8);

// The parts of the session's records that are copied as they lie.
static_assert(sizeof(SFrame) == 16);
static_assert(offsetof(SFrame, left) == 0 && sizeof(SFrame::left) == 4);
static_assert(offsetof(SFrame, top) == 4 && sizeof(SFrame::top) == 4);
static_assert(offsetof(SFrame, right) == 8 && sizeof(SFrame::right) == 4);
static_assert(offsetof(SFrame, bottom) == 12 && sizeof(SFrame::bottom) == 4);
static_assert(sizeof(SCapItems::values) == 8 * kMaxCapItems);
static_assert(sizeof(SCapItems::frames) == 16 * kMaxCapItems);
static_assert(sizeof(SCapItems::strings) == 256 * kMaxCapItems);
static_assert(sizeof(SImageInfo::bitsPerSample) == 16);
static_assert(sizeof(SExtInfoRecord::SBarcodeText::text) == 1024);

// The numbers of the records that are written field by field.
static_assert(sizeof(SCapRange::itemType) == 4);
static_assert(sizeof(SCapRange::minValue) == 8);
static_assert(sizeof(SCapRange::maxValue) == 8);
static_assert(sizeof(SCapRange::stepSize) == 8);
static_assert(sizeof(SCapRange::defaultValue) == 8);
static_assert(sizeof(SCapRange::currentValue) == 8);
static_assert(sizeof(SCapArray::itemType) == 2);
static_assert(sizeof(SCapArray::numItems) == 4);
static_assert(sizeof(SCapEnumeration::itemType) == 2);
static_assert(sizeof(SCapEnumeration::numItems) == 4);
static_assert(sizeof(SCapEnumeration::currentIndex) == 4);
static_assert(sizeof(SCapEnumeration::defaultIndex) == 4);
static_assert(sizeof(CCapWorkArea::cap) == 2);
static_assert(sizeof(CCapWorkArea::conType) == 2);
static_assert(sizeof(CCapWorkArea::valueType) == 2);
static_assert(sizeof(CCapWorkArea::value) == 8);
static_assert(sizeof(CCapWorkArea::valueString) == 256);
static_assert(sizeof(SImageInfo::xResolution) == 4);
static_assert(sizeof(SImageInfo::yResolution) == 4);
static_assert(sizeof(SImageInfo::imageWidth) == 4);
static_assert(sizeof(SImageInfo::imageLength) == 4);
static_assert(sizeof(SImageInfo::samplesPerPixel) == 2);
static_assert(sizeof(SImageInfo::bitsPerPixel) == 2);
static_assert(sizeof(SImageInfo::pixelType) == 2);
static_assert(sizeof(SImageInfo::compression) == 2);
static_assert(sizeof(SImageLayout::documentNumber) == 4);
static_assert(sizeof(SImageLayout::pageNumber) == 4);
static_assert(sizeof(SImageLayout::frameNumber) == 4);
static_assert(sizeof(SExtInfoRecord::SBarcodeText::length) == 4);
static_assert(sizeof(SExtInfoRecord::magType) == 2);
// Those that the session keeps to itself, by their types.
static_assert(sizeof(TwainDriverType) == 4);
static_assert(sizeof(XferState) == 4);
static_assert(sizeof(TW_IDENTITY::Id) == 4);
static_assert(sizeof(TW_IDENTITY::SupportedGroups) == 4);
static_assert(sizeof(TW_IDENTITY::ProtocolMajor) == 2);
static_assert(sizeof(TW_IDENTITY::ProtocolMinor) == 2);
static_assert(sizeof(TW_IDENTITY::Manufacturer) == 34);
static_assert(sizeof(TW_IDENTITY::ProductFamily) == 34);
static_assert(sizeof(TW_IDENTITY::ProductName) == 34);
static_assert(sizeof(TW_VERSION::Info) == 34);
static_assert(sizeof(TW_VERSION::MajorNum) == 2);
static_assert(sizeof(TW_VERSION::MinorNum) == 2);
static_assert(sizeof(TW_VERSION::Language) == 2);
static_assert(sizeof(TW_VERSION::Country) == 2);
static_assert(sizeof(TW_SETUPFILEXFER::FileName) == 256);
static_assert(sizeof(TW_SETUPFILEXFER::Format) == 2);
static_assert(sizeof(TW_SETUPFILEXFER::VRefNum) == 2);

static_assert(sizeof(BrokerCopyHeader::clientWindow) == 4);
static_assert(sizeof(BrokerCopyHeader::mainWindow) == 4);
static_assert(sizeof(BrokerCopyHeader::value) == 4);

static_assert(sizeof(SOperationParam::dwOperation) == 4);
static_assert(sizeof(SOperationParam::dwKind) == 4);
static_assert(sizeof(SOperationParam::wQuality) == 2);
static_assert(sizeof(SOperationParam::dwWait) == 4);
static_assert(sizeof(SOperationParam::dwLeft) == 4);
static_assert(sizeof(SOperationParam::dwTop) == 4);
static_assert(sizeof(SOperationParam::dwRight) == 4);
static_assert(sizeof(SOperationParam::dwBottom) == 4);
static_assert(sizeof(SOperationParam::dwArg1) == 4);
static_assert(sizeof(SOperationParam::dwArg2) == 4);
static_assert(sizeof(SOperationParam::dwArg3) == 4);
static_assert(sizeof(SOperationParam::dwArg4) == 4);
static_assert(sizeof(SOperationParam::dwArg5) == 4);
static_assert(sizeof(SOperationParam::dwArg6) == 4);
static_assert(sizeof(SOperationParam::dwArg7) == 4);
static_assert(sizeof(SOperationParam::dwArg8) == 4);
static_assert(sizeof(SOperationParam::dwArg9) == 4);
static_assert(sizeof(SOperationParam::dwArg10) == 4);
static_assert(sizeof(SOperationParam::dwArg11) == 4);
static_assert(sizeof(SOperationParam::dwArg12) == 4);
static_assert(sizeof(SOperationParam::dwArg13) == 4);
static_assert(sizeof(SOperationParam::dwArg14) == 4);
static_assert(sizeof(SOperationParam::dwArg15) == 4);
static_assert(sizeof(SOperationParam::dwArg16) == 4);
static_assert(sizeof(SOperationParam::dwArg17) == 4);
static_assert(sizeof(SOperationParam::fResolution) == 4);
static_assert(sizeof(SOperationParam::dwConvertMode) == 4);
static_assert(sizeof(SOperationParam::dwEcho) == 4);
static_assert(sizeof(SOperationParam::qwResult1) == 8);
static_assert(sizeof(SOperationParam::qwResult2) == 8);
static_assert(sizeof(decltype(SOperationParam::pIndices)::value_type) == 4);

static_assert(sizeof(SOperatorState::ownerWindow) == 4);
static_assert(sizeof(SOperatorState::logLevel) == 4);
static_assert(sizeof(SOperatorState::fileEventMask) == 4);
static_assert(sizeof(SOperatorSettings::jpegQuality) == 2);
static_assert(sizeof(SOperatorSettings::tiffCompression) == 4);
static_assert(sizeof(SOperatorSettings::pdfCompression) == 4);
static_assert(sizeof(SOperatorSettings::pdfJpegQuality) == 2);
static_assert(sizeof(STiffCustomTag::tag) == 4);

static_assert(sizeof(SOperationResult::echo) == 4);
static_assert(sizeof(SOperationResult::code) == 4);
static_assert(sizeof(SOperationResult::subCode) == 4);
static_assert(sizeof(SOperationResult::sequence) == 4);
static_assert(sizeof(SOperationResult::result1) == 8);
static_assert(sizeof(SOperationResult::result2) == 8);

static_assert(sizeof(SPostLoadEvent::type) == 4);
static_assert(sizeof(SPostLoadEvent::error) == 4);
static_assert(sizeof(SFilePathEvent::count) == 4);
static_assert(sizeof(SFilePathEvent::index) == 4);
static_assert(sizeof(SProgressEvent::percent) == 4);

static_assert(sizeof(SWebcamRequest::member) == 4);
static_assert(sizeof(SWebcamRequest::wantedSource) == 4);
static_assert(sizeof(SWebcamRequest::wantedMediaType) == 4);
static_assert(sizeof(SWebcamRequest::wantedResolution) == 4);
static_assert(sizeof(SWebcamRequest::wantedFrameRate) == 4);
static_assert(sizeof(SWebcamRequest::rotateMode) == 4);
static_assert(sizeof(SWebcamRequest::showUI) == 1);
static_assert(sizeof(SWebcamRequest::option) == 1);
static_assert(sizeof(SWebcamRequest::propertyIndex) == 4);
static_assert(sizeof(SWebcamRequest::enableArgument) == 8);
static_assert(sizeof(SWebcamRequest::playValue) == 4);
static_assert(sizeof(SWebcamProperty::defaultValue) == 4);
static_assert(sizeof(SWebcamProperty::minimum) == 4);
static_assert(sizeof(SWebcamProperty::maximum) == 4);
static_assert(sizeof(SWebcamProperty::step) == 4);
static_assert(sizeof(SWebcamProperty::mode) == 4);
static_assert(sizeof(SWebcamProperty::current) == 4);

namespace {

struct SRecordCase {
    const char* name;
    std::function<std::string()> write;
    size_t size;
    const char* digest;
};

std::string Text(const GlobalBlock& block) {
    return std::string(AsText(block.bytes()));
}

// A session with something other than its defaults in most of the parts that travel.
class CFilledSession : public CTwainBase {
public:
    CFilledSession() {
        m_bShowUI = false;
        SetTransferOptions(0x15);
        SetFileEventMask(0x30);
        SetDeviceJson(R"({"name":"Virtual Scanner"})");
        SetIdentityJson(R"({"useApp2":true})");
        SetSessionTimeout(SessionTimeout::PageTransfer, 1500);
        CapWorkArea().cap = ICAP_XRESOLUTION;
        CapWorkArea().conType = TWON_ENUMERATION;
        CapWorkArea().enumeration.numItems = 2;
        CapWorkArea().value = 300;
        SetErrorCode(ErrorCode::GeneralFailure, 7);
    }

    // What follows the header, which names this process and its folder.
    static std::string Body(const GlobalBlock& record) {
        CMemBuffer buffer(record.bytes());
        return ReadCopyHeader(buffer) ? Text(record).substr(buffer.GetPosition()) : "no header";
    }

    // The session's own numbers, of those that a derived class sees.
    static_assert(sizeof(m_dwClientOption) == 4);
    static_assert(sizeof(m_dwWiaListRequest) == 4);

    std::string Request() { return Body(SaveTwainBaseforServer()); }
    std::string Reply() { return Body(SaveTwainBaseforClient(5)); }
};

std::string CopyHeader() {
    CMemBuffer buffer;
    const BrokerCopyHeader header = {"{uuid}", 0x10, 0x20, "C:\\home\\CorvantisCtrlx64.dll", true, 3, false};
    return WriteCopyHeader(buffer, header) && WriteCopySize(buffer) ? Text(buffer.Detach()) : "";
}

std::string Operation() {
    SOperationParam operation = {.dwOperation = MemberId::LoadFile, .szPath = "C:\\in\\a.tif", .pIndices = {1, 2}};
    operation.qwResult1 = UINT64_MAX;
    return Text(PackRecord(operation));
}

std::string OperationResult() {
    const uint8_t output[] = {1, 2, 3};
    return Text(PackOperationResult({.echo = 9,
                                     .code = ErrorCode::GeneralFailure,
                                     .result1 = 1ull << 40,
                                     .output = output,
                                     .sequence = 4,
                                     .outputName = "a.pdf"}));
}

std::string Events() {
    return Text(PackRecord(SPostLoadEvent{"C:\\in", "a.tif", ImageFileType::Tiff, ErrorCode::Success, "", true},  //
                           SFilePathEvent{true, 3, 1, "C:\\out", "b.pdf"}, SProgressEvent{50, "half"}));
}

std::string Webcam() {
    SWebcamRequest request = {.member = MemberId::LoadFile, .wantedSource = 1, .enableArgument = 1ull << 33};
    request.command = "play";
    return Text(PackRecord(request));
}

std::string Packet() {
    const TaskPackageHeader header = {.task = MemberId::AcquireImage,
                                      .sequence = 3,
                                      .clientEvent = 1ull << 35,
                                      .size = 10,
                                      .event = PacketEvent::Image,
                                      .value = 2};
    const ScannerUIEventRecord ui = {.sequence = 1, .type = ScannerUIEventRecord::kWatchFront, .window = 0x1234};
    const TaskPackageHeader receipt = ReceiptOf(header);
    return std::string(AsText(BytesOf(header))) + std::string(AsText(BytesOf(ui))) +
           std::string(AsText(BytesOf(receipt)));
}

TEST(PipeRecords, AreTheSameBytesInEitherBitness) {
    const SRecordCase cases[] = {
        {"session request", [] { return CFilledSession().Request(); }, 285302,
         "6b9d55bca84e9818d88e115f5e6675075465e2cee70567a3b4b2952662c7b3a7"},
        {"session reply", [] { return CFilledSession().Reply(); }, 307376,
         "c09fa66b38a4e19b30a5698fa1ba57cda5ce99bc061f7c5a505090172add7b0c"},
        {"copy header", CopyHeader, 110, "f34fd9ede230985717c14dd19b2272743ec8e0737fec0b9b476a76ae0ab0b1da"},
        {"operation", Operation, 217, "d7e71f9559f9d411467a7415464232b2927db09fe33c4eabc148538816ce5388"},
        {"operation result", OperationResult, 99, "2dcdfb3bbcdc9ef1b97ca54fc301aa1705e4100dec2f0f95757160d7651266dc"},
        {"events", Events, 81, "6f38661f725c4b31dbc99efe9e34912792e8023ae4e08954c650c9b1515f009c"},
        {"webcam request", Webcam, 78, "9c4d0595f14089b6db47870f6f58b3559b738b6140b6638a9f45d0d1818e2794"},
        {"packets", Packet, 408, "15b50ce004c7a6a5003f3206dbb5a4b3de7a6bbccfb359d73229e467d8f5b5b5"},
    };
    for (const SRecordCase& record : cases) {
        const std::string bytes = record.write();
        EXPECT_EQ(bytes.size(), record.size) << record.name;
        EXPECT_EQ(BytesToHex(AsBytes(Sha256Digest(bytes))), record.digest) << record.name;
    }
}

}  // namespace
