// A 32-bit scan worker talks with a 64-bit service, so what crosses the pipe must be written to the same bytes by both.
// The suite runs in both builds, and each must give every record exactly the size and digest written down here: a
// field whose width follows the bitness (a size_t, a pointer, a handle, a WPARAM) changes both.
#include <gmock/gmock.h>

#include <functional>

#include "addons/webcam_records.h"
#include "foundation/digest.h"
#include "foundation/string_utils.h"
#include "imageio/operation_events.h"
#include "imageio/operation_record.h"
#include "twain/broker_copy_header.h"
#include "twain/twain_base.h"
#include "worker/link/packet.h"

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
    return std::string(AsText(BytesOf(header))) + std::string(AsText(BytesOf(ui)));
}

TEST(PipeRecords, AreTheSameBytesInEitherBitness) {
    const SRecordCase cases[] = {
        {"session request", [] { return CFilledSession().Request(); }, 285298,
         "8543834128f309b4565dca4827511d10ca75a93a4e5c26d8457a88c5675040c4"},
        {"session reply", [] { return CFilledSession().Reply(); }, 307376,
         "c09fa66b38a4e19b30a5698fa1ba57cda5ce99bc061f7c5a505090172add7b0c"},
        {"copy header", CopyHeader, 110, "f34fd9ede230985717c14dd19b2272743ec8e0737fec0b9b476a76ae0ab0b1da"},
        {"operation", Operation, 217, "d7e71f9559f9d411467a7415464232b2927db09fe33c4eabc148538816ce5388"},
        {"operation result", OperationResult, 99, "2dcdfb3bbcdc9ef1b97ca54fc301aa1705e4100dec2f0f95757160d7651266dc"},
        {"events", Events, 81, "6f38661f725c4b31dbc99efe9e34912792e8023ae4e08954c650c9b1515f009c"},
        {"webcam request", Webcam, 78, "9c4d0595f14089b6db47870f6f58b3559b738b6140b6638a9f45d0d1818e2794"},
        {"packet header", Packet, 346, "dbb7f5ad31cd6a0c3be04040bf66854943d03ad1fde9cc8fe6076018ed28994e"},
    };
    for (const SRecordCase& record : cases) {
        const std::string bytes = record.write();
        EXPECT_EQ(bytes.size(), record.size) << record.name;
        EXPECT_EQ(BytesToHex(AsBytes(Sha256Digest(bytes))), record.digest) << record.name;
    }
}

}  // namespace
