// What a file operation gets from the worker: loaded pages, events, requests for images, and its result.
#include <algorithm>

#include "foundation/log.h"
#include "imageio/image_operator.h"
#include "imaging/dib.h"
#include "worker/link/page_section.h"
#include "worker/link/worker_connection.h"
#include "worker/link/worker_request.h"

namespace {

bool IsOneOf(MemberId operation, std::initializer_list<MemberId> operations) {
    return std::ranges::find(operations, operation) != operations.end();
}

// For an operation outside this list, Image, SectionWanted and ImageSection packets fall through
// to ApplyEvent, which refuses them.
bool AddsImages(MemberId operation) {
    using enum MemberId;
    return IsOneOf(operation, {LoadImage, LoadFile, ShowFileDialog, LoadImageFromBytesInProcess, LoadDibFromClipboard});
}

// An operation that is missing here has no images held for it, and a packet without an event then
// gets a bare acknowledgement instead of an image.
bool ReadsImages(MemberId operation) {
    using enum MemberId;
    return IsOneOf(operation, {SaveAsBMP, SaveAsPNG, SaveAsTIFF, SaveAsJPEG, SaveAsPDF, SaveAsGIF, Print, OCRRecognize,
                               OCRProRecognize, SaveBlobToFile});
}

}  // namespace

// Looks up the images once, by the numbers in the request, so that SendImage later answers from
// this set and not from the session, whatever has become of its numbering by then. A request for
// indices 2 and 5 holds those two.
CWorkerRequest::Images CWorkerRequest::HoldImagesOf(const CImageOperator& session, MemberId operation,
                                                    ByteView request) {
    if (!ReadsImages(operation)) return {};
    CMemBuffer buffer(request);
    SOperatorState state;
    SOperationParam record;
    // The state comes before the record in the request, so both are read, in this order. If either
    // cannot be read the set stays empty, and SendImage answers with no bytes.
    if (!ReadFields(buffer, state, record)) return {};

    Images images;
    for (const int32_t number : record.pIndices)
        images.emplace(number, session.GetCachedImage(number));
    return images;
}

// Sorts a packet by error, then completion, then event. The order matters: a packet with an error
// ends the request even when its status is Completed.
CWorkerRequest::Progress CWorkerRequest::ProcessNonScanTask(Packet packet) {
    const TaskPackageHeader header = packet.header;
    if (header.error != 0) return Abandon(FailureOf(header), "ProcessNonScanTask");
    if (header.status == PacketStatus::Completed) {
        m_answer.result = std::move(packet.payload);
        // Drops an error that an earlier PostLoad event may have left in the session.
        m_session.ClearError();
        return Progress::Over;
    }

    if (header.event == PacketEvent::Image && AddsImages(m_operation)) return ProcessLoadedImage(std::move(packet));
    if (header.event == PacketEvent::SectionWanted && AddsImages(m_operation)) return GrantPageSection(packet);
    if (header.event == PacketEvent::ImageSection && AddsImages(m_operation))
        return ProcessImageSection(std::move(packet));
    if (header.event == PacketEvent::None && ReadsImages(m_operation)) return SendImage(header);
    if (!ApplyEvent(packet)) LogTrace("CTwainClient::ProcessNonScanTask wrong path.");
    // A refused event is still acknowledged when its kind calls for it: SectionWanted during
    // SaveAsPDF is answered, while a damaged Progress event is not, and the request goes on
    // waiting either way.
    return NeedsAcknowledgement(header.event) ? Acknowledge(header) : Progress::Waiting;
}

CWorkerRequest::Progress CWorkerRequest::ProcessLoadedImage(Packet packet) {
    if (!DibView::Of(packet.payload)) {
        m_session.SetErrorCode(ErrorCode::BmpFormatError);
        return RefuseImage();
    }
    // Read here because the next line gives the packet away.
    const int32_t sourceKind = packet.header.value;
    const std::optional<int32_t> number = AddImage(std::move(packet));
    if (!number) return RefuseImage();

    if (sourceKind == kSourceKindPdfImage) m_session.AddNewImageIndex(*number);
    if (sourceKind == ToInt(ImageFileType::Pdf)) m_session.AddNewImageIndex(kNoImage);
    return Progress::Waiting;
}

CWorkerRequest::Progress CWorkerRequest::SendImage(const TaskPackageHeader& header) {
    // The value is the number of the image that the worker asks for. One outside the held set is
    // answered with an empty payload rather than left unanswered.
    const auto held = m_images.find(header.value);
    const CCachedImageforRead reader(held == m_images.end() ? nullptr : held->second);
    return Acknowledge(header, reader ? reader.GetImage().bytes() : ByteView());
}

// False for an event that is damaged, or not this operation's to raise.
bool CWorkerRequest::ApplyEvent(const Packet& packet) {
    const PacketEvent kind = packet.header.event;
    if (kind == PacketEvent::Progress) {
        const auto progress = UnpackRecord<SProgressEvent>(packet.payload);
        if (progress) m_session.OnOperateStatus(progress->text, progress->percent);
        return progress.has_value();
    }

    // These put their file on the page's white list.
    if (!AddsImages(m_operation) && !ReadsImages(m_operation)) return false;
    if (kind == PacketEvent::PostLoad || kind == PacketEvent::PostLoadAsync) {
        const auto event = UnpackRecord<SPostLoadEvent>(packet.payload);
        if (event) ApplyPostLoad(*event, kind);
        return event.has_value();
    }
    const auto event = kind == PacketEvent::FilePath ? UnpackRecord<SFilePathEvent>(packet.payload) : std::nullopt;
    if (event) ApplyFilePath(*event);
    return event.has_value();
}

// The error is stored first, so that it is in place when OnPostLoad runs. Both kinds reach the
// client, but PostLoadAsync skips the session's own OnPostLoad.
void CWorkerRequest::ApplyPostLoad(const SPostLoadEvent& event, PacketEvent kind) {
    m_session.SetErrorCode(event.error);
    m_session.SetErrorString(event.errorText);
    if (kind == PacketEvent::PostLoad) m_session.OnPostLoad(event.folder, event.name, event.type);
    m_client.OnPostLoadAsync(event, m_operation);
}

void CWorkerRequest::ApplyFilePath(const SFilePathEvent& event) {
    m_session.OnGetFilePath(event);
    m_client.OnPostLoadAsync({.folder = event.folder, .name = event.name}, m_operation);
}
