// The batch of transfers that follows MSG_XFERREADY, and its events.
#include <algorithm>

#include "foundation/log.h"
#include "twain/ext_image_info.h"
#include "twain/image_transfer.h"
#include "twain/twain_base.h"
#include "twain/xfer_file_name.h"

namespace {

SImageInfo FromTwain(const TW_IMAGEINFO& info) {
    return {.xResolution = Fix32ToFloat(info.XResolution),
            .yResolution = Fix32ToFloat(info.YResolution),
            .imageWidth = info.ImageWidth,
            .imageLength = info.ImageLength,
            .samplesPerPixel = info.SamplesPerPixel,
            .bitsPerSample = std::to_array(info.BitsPerSample),
            .bitsPerPixel = info.BitsPerPixel,
            .planar = info.Planar != 0,
            .pixelType = info.PixelType,
            .compression = info.Compression};
}

SImageLayout FromTwain(const TW_IMAGELAYOUT& layout) {
    return {FromTwainFrame(layout.Frame), layout.DocumentNumber, layout.PageNumber, layout.FrameNumber};
}

}  // namespace

bool CTwainBase::SetTransferMode(TW_UINT16 mode) {
    if (mode > TWSX_MEMFILE) return Fail(ErrorCode::InvalidValue);
    if (!RequireOpenSource()) return false;
    const TW_UINT16 previous = std::exchange(m_wXferMech, mode);
    if (SetTransferModeInner()) return true;
    m_wXferMech = previous;
    return false;
}

bool CTwainBase::SetTransferModeInner() {
    if (const auto result = RunElsewhere(MemberId::TransferMode)) return *result;
    m_Capability.cap = ICAP_XFERMECH;
    m_Capability.conType = TWON_ONEVALUE;
    m_Capability.value = m_wXferMech;
    if (CapSetRouted()) return true;
    m_wXferMech = TWSX_NATIVE;
    return false;
}

void CTwainBase::CancelAllPendingXfersAsync() {
    LogTrace("CancelAllPendingXfersAsync: %u\r\n", ToInt(m_dwXferState.load()));
    XferState running = XferState::Running;
    m_dwXferState.compare_exchange_strong(running, XferState::CancelAsked);
}

int16_t CTwainBase::GetPendingXfers() {
    ClearError();
    return m_bDSEnabled && m_dwXferState == XferState::Running ? m_sPendingXfers : 0;
}

void CTwainBase::TransferImage() {
    LogTrace("TransferImage, transfermode:%d\r\n", m_wXferMech);
    LogTrace(m_wXferMech == TWSX_MEMORY ? "TransferImageMemory\r\n" : "TransferImageNativeOrFile\r\n");
    m_sPendingXfers = -1;
    m_dwXferState = m_bAbortPending ? XferState::CancelAsked : XferState::Running;
    LogTrace("OnPreAllTransfersInner\r\n");
    OnPreAllTransfers();

    bool morePages = true;
    while (morePages && m_dwXferState == XferState::Running) {
        morePages = TransferPage();
    }
    if (morePages) {
        LogTrace("TransferImageNativeOrFile: cancelled\r\n");
        CancelAllPendingXfersInner();
    }

    if (m_bDisableAfterAcquire && m_nDSMEventState == DsmEventState::Transferring) DisableSource();
    MarkTransfersEnded();
    OnPostAllTransfersInner();
}

// True when the source still has pages to be transferred or dropped.
bool CTwainBase::TransferPage() {
    LogTrace("TransferImageNativeOrFile: transfer state=%u\r\n", ToInt(m_dwXferState.load()));
    RefreshImageInfo();
    LogTrace("OnPreTransferInner\r\n");
    OnPreTransfer();
    if (m_dwXferState != XferState::Running) {
        ClearImageInfo();
        return true;
    }

    SFetchedImage image = FetchImage();
    if (image.error != ErrorCode::Success) SetErrorCode(image.error, image.subCode);
    const bool arrived = image.returnCode == TWRC_XFERDONE;

    bool ended = false;
    KeepingError([&] {
        const uint32_t options = m_dwTransferOptions;
        const bool wanted = arrived && (options & TransferOption::kExtImageInfo);
        m_ExtImageInfo = wanted ? ReadExtImageInfo(Source(), options) : SExtImageInfo();

        ended = EndTransfer();
        // Left with pages pending, the source could be neither disabled nor closed.
        if (!ended || (!arrived && m_sPendingXfers != 0)) DropPendingXfers();
    });
    LogTrace("TransferImageNativeOrFile, pendingxfers: count=%d, rc=%u, rc1=%u, error=%d\r\n", m_sPendingXfers,
             image.returnCode, ended ? TWRC_SUCCESS : TWRC_FAILURE, ToInt(GetErrorCode()));

    if (arrived) {
        DeliverPage(std::move(image.data));
    } else {
        ReportLostPage(image.returnCode);
    }
    return arrived && ended && m_sPendingXfers != 0;
}

SFetchedImage CTwainBase::FetchImage() {
    switch (m_wXferMech) {
    case TWSX_NATIVE: return FetchNativeImage(Source());
    case TWSX_MEMORY: return FetchMemoryImage(Source());
    case TWSX_FILE:
        if (!SetTWFileXferInfo(++m_dwXferFileCounter)) return {TWRC_FAILURE};
        return {Source().Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr)};
    default: return {TWRC_FAILURE, {}, ErrorCode::InvalidValue};
    }
}

bool CTwainBase::EndTransfer() {
    TW_PENDINGXFERS pending = {};
    const bool ended = CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    m_sPendingXfers = static_cast<int16_t>(pending.Count);
    return ended;
}

void CTwainBase::DropPendingXfers() {
    TW_PENDINGXFERS pending = {};
    CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

void CTwainBase::CancelAllPendingXfersInner() {
    LogTrace("CancelAllPendingXfersInner: %u\r\n", ToInt(m_dwXferState.load()));
    m_dwXferState = XferState::Reset;
    DropPendingXfers();
}

void CTwainBase::DeliverPage(GlobalBlock image) {
    if (image) {
        LogTrace("OnBitmapAcquiredInner\r\n");
        OnBitmapAcquired({std::move(image), SourceKind::kScanner, 0, m_ImageInfo.pixelType});
    }
    LogTrace("OnPostTransferInner\r\n");
    OnPostTransfer();
    OnPostTransferAsync();
}

void CTwainBase::ReportLostPage(TW_UINT16 returnCode) {
    ClearImageInfo();
    // A source may answer with a code that is no failure and no end of a transfer either.
    if (GetErrorCode() == ErrorCode::Success) SetErrorCode(ErrorCode::GeneralFailure);
    const ErrorCode error = GetErrorCode();
    const int32_t subCode = GetSubErrorCode();

    if (returnCode == TWRC_CANCEL) {
        NoteInterruption("OnTransferCancelledInner");
        OnTransferCancelled();
    } else {
        NoteInterruption("OnTransferErrorInner");
        OnTransferError();
    }
    // Messages that the handler pumped have been offered to the source, which clears the error.
    if (GetErrorCode() == ErrorCode::Success) SetErrorCode(error, subCode);
}

void CTwainBase::RefreshImageInfo() {
    ClearImageInfo();
    LogTrace("GetImageInfo\r\n");
    // Asked even when the answer is not kept: many drivers start the scan on this call.
    const CSourceChannel source = Source();
    const auto info = source.Get<TW_IMAGEINFO>(DG_IMAGE, DAT_IMAGEINFO);
    const auto layout = source.Get<TW_IMAGELAYOUT>(DG_IMAGE, DAT_IMAGELAYOUT);
    if (layout) Log(LogLevel::Verbose, "evt: %u, page number: %u", m_dwTransferOptions.load(), layout->PageNumber);

    if (m_dwTransferOptions & TransferOption::kKeepImageInfo) {
        if (info) m_ImageInfo = FromTwain(*info);
        if (layout) m_ImageLayout = FromTwain(*layout);
    }
    ClearError();
}

void CTwainBase::ClearImageInfo() {
    m_ImageInfo = {};
    m_ImageLayout = {.documentNumber = SImageLayout::kNoDocument};
}

SImageInfo CTwainBase::GetLastImageInfo() const {
    const std::scoped_lock lock(m_stateLock);
    return m_ImageInfo;
}

SImageLayout CTwainBase::GetLastImageLayout() const {
    const std::scoped_lock lock(m_stateLock);
    return m_ImageLayout;
}

SExtImageInfo CTwainBase::GetExtImageInfo() const {
    const std::scoped_lock lock(m_stateLock);
    return m_ExtImageInfo;
}

SExtImageInfo CTwainBase::TakeExtImageInfo() {
    const std::scoped_lock lock(m_stateLock);
    SExtImageInfo info = m_ExtImageInfo;
    m_ExtImageInfo.others.clear();
    return info;
}

std::string CTwainBase::GetXferFileName() const {
    const std::scoped_lock lock(m_stateLock);
    return m_strXferFileName;
}

std::optional<std::string> CTwainBase::EndXferFile() {
    std::unique_lock lock(m_stateLock);
    const std::string named = m_strXferFileName;
    const TW_SETUPFILEXFER setup = m_SetupFileXfer;
    const uint32_t number = ++m_dwXferFileCounter;
    lock.unlock();
    // Outside the lock, for the rule looks at the disk.
    std::optional<std::string> file = AdmitXferFileClaim(setup, named, number);
    if (file) return file;
    Log(LogLevel::Error, "The worker names a file of another transfer than number %u: %s", number, named.c_str());
    lock.lock();
    if (m_strXferFileName == named) m_strXferFileName.clear();
    return std::nullopt;
}
