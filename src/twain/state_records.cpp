// The two records in which a session's state crosses to the worker and back. Every field has a fixed width, so that
// the other side may be a 32-bit process; fields were added at the end over time, and a reader does without those.
#include <algorithm>

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/record_fields.h"
#include "foundation/string_utils.h"
#include "service/settings.h"
#include "twain/ext_info_record.h"
#include "twain/session_log.h"
#include "twain/twain_base.h"
#include "twain/xfer_file_name.h"

namespace {

// Both records are about 300 KB, nearly all of it the work area. A buffer reserves a quarter more than it is asked for.
constexpr size_t kRecordCapacity = 256 * 1024;

auto Flag(bool& flag) {
    return fields::As<uint32_t>(flag);
}

bool IdentityFields(auto& io, TW_IDENTITY& identity) {
    TW_VERSION& version = identity.Version;
    // Through copies, as the record's packing leaves its 32-bit fields unaligned.
    uint32_t id = identity.Id;
    uint32_t groups = identity.SupportedGroups;
    const bool done = io(id, version.MajorNum, version.MinorNum, version.Language, version.Country, version.Info,
                         identity.ProtocolMajor, identity.ProtocolMinor, groups, identity.Manufacturer,
                         identity.ProductFamily, identity.ProductName);
    identity.Id = id;
    identity.SupportedGroups = groups;
    return done;
}

bool ImageInfoFields(auto& io, SImageInfo& info) {
    return io(info.xResolution, info.yResolution, info.imageWidth, info.imageLength, info.samplesPerPixel,
              fields::Raw(info.bitsPerSample), info.bitsPerPixel, Flag(info.planar), info.pixelType, info.compression);
}

bool LayoutFields(auto& io, SImageLayout& layout) {
    return io(fields::Raw(layout.frame), layout.documentNumber, layout.pageNumber, layout.frameNumber);
}

bool WorkAreaFields(auto& io, CCapWorkArea& area) {
    SCapItems& items = area.Items();
    SCapRange& range = area.range;
    SCapEnumeration& enumeration = area.enumeration;
    return io(fields::Raw(items.values), fields::Raw(items.frames)) && io(items.strings) &&
           io(area.value, area.valueString, fields::Raw(area.frame), area.cap, area.conType, area.valueType) &&
           io(range.itemType, range.minValue, range.maxValue, range.stepSize, range.defaultValue, range.currentValue) &&
           io(area.array.numItems, area.array.itemType) &&
           io(enumeration.itemType, enumeration.numItems, enumeration.currentIndex, enumeration.defaultIndex);
}

// The count, then every slot of the list, used or not. The list is not grown to every slot: it lives as long as its
// session, and most sessions see one source.
template <class Io>
bool SourceListFields(Io& io, std::vector<TW_IDENTITY>& sources) {
    auto count = static_cast<uint16_t>(sources.size());
    if (!io(count)) return false;
    if (Io::kReading) sources.assign(std::min<size_t>(count, CTwainBase::kMaxSources), {});
    for (size_t slot = 0; slot < CTwainBase::kMaxSources; ++slot) {
        TW_IDENTITY unused = {};
        if (!IdentityFields(io, slot < sources.size() ? sources[slot] : unused)) return false;
    }
    return true;
}

bool ScanResultFields(auto& io, SExtInfoRecord& extInfo) {
    return io(extInfo.barcodeTexts) &&
           std::ranges::all_of(extInfo.barcodeColumns, [&io](auto& column) { return io(column); }) &&
           io(extInfo.magType, fields::Sized(extInfo.magData));
}

template <class Io, class T>
bool AtomicField(Io& io, std::atomic<T>& field) {
    T value = field;
    if (!io(value)) return false;
    if (Io::kReading) field = value;
    return true;
}

bool DriverTypeField(auto& io, TwainDriverType& field) {
    TwainDriverType type = field;
    if (!io(type) || (type != TwainDriverType::Twain && type != TwainDriverType::Twain64)) return false;
    field = type;
    return true;
}

// Fields that a record of an older writer may end before.
template <class Io>
bool Optional(Io& io, const CMemBuffer& buffer, auto&&... values) {
    return (Io::kReading && buffer.GetRemaining() == 0) || io(values...);
}

// What a reply carries that is not simply a member's value. The file transfer's fields are the worker's claims, which
// the service judges against its own template.
struct SReplyExtras {
    ErrorCode error = ErrorCode::Success;
    int32_t subCode = 0;
    std::string errorDetail;
    std::string deviceJson;
    SExtInfoRecord extInfo;
    TW_SETUPFILEXFER fileXfer = {};
    std::string xferFile;  // the file that the source was told to write
};

GlobalBlock FinishRecord(CMemBuffer& buffer, bool written) {
    return written && WriteCopySize(buffer) ? buffer.Detach() : GlobalBlock();
}

thread_local bool isWebcamPeer = false;

}  // namespace

struct CTwainBase::SStateFields {
    using Timeouts = decltype(CTwainBase::m_dwOperationTimeouts);

    static bool Shared(auto& io, CTwainBase& s, TW_SETUPFILEXFER& file) {
        return IdentityFields(io, s.m_AppIdentity) && IdentityFields(io, s.m_SourceIdentity) &&
               IdentityFields(io, s.m_DefaultSourceIdentity) &&
               io(fields::Raw(s.m_RequestedFrame), file.FileName, file.Format, file.VRefNum);
    }

    static bool Request(auto&& io, const CMemBuffer& buffer, CTwainBase& s, uint32_t& logLevel, Timeouts& timeouts) {
        return io(logLevel, Flag(s.m_bDisableAfterAcquire), Flag(s.m_bModalUI), Flag(s.m_bShowUI)) &&  //
               Shared(io, s, s.m_SetupFileXfer) &&                                                     //
               WorkAreaFields(io, s.m_Capability) &&                                                   //
               io(s.m_wXferMech, Flag(s.m_bUseTwainDSM), s.m_CustomDSData, s.m_nSelectedSourceIndex) &&
               io(s.m_dwClientOption) &&                       //
               DriverTypeField(io, s.m_dwDriverType) &&        //
               AtomicField(io, s.m_dwTransferOptions) &&       //
               AtomicField(io, s.m_dwFileEventMask) &&         //
               Optional(io, buffer, s.m_strCapabilityJson) &&  //
               Optional(io, buffer, s.m_dwSourceFilter) &&
               Optional(io, buffer, s.m_dwWiaListRequest, s.m_strDeviceJson, s.m_strDeviceJson2) &&
               Optional(io, buffer, s.m_strIdentityJson) &&  //
               Optional(io, buffer, Flag(s.m_bAutoCreateFolder)) && Optional(io, buffer, fields::Raw(timeouts)) &&
               Optional(io, buffer, s.m_dwXferFileCounter);
    }

    static bool Reply(auto&& io, const CMemBuffer& buffer, CTwainBase& s, SReplyExtras& extras) {
        return io(s.m_sPendingXfers) &&                          //
               Shared(io, s, extras.fileXfer) &&                 //
               LayoutFields(io, s.m_ImageLayout) &&              //
               ImageInfoFields(io, s.m_ImageInfo) &&             //
               WorkAreaFields(io, s.m_Capability) &&             //
               io(s.m_wXferMech, extras.error) &&                //
               AtomicField(io, s.m_dwXferState) &&               //
               io(Flag(s.m_bDSEnabled)) &&                       //
               SourceListFields(io, s.m_SourceList) &&           //
               io(Flag(s.m_bDSMOpened), Flag(s.m_bDSOpened)) &&  //
               ScanResultFields(io, extras.extInfo) &&           //
               io(s.m_CustomDSData, s.m_dwClientOption) &&       //
               DriverTypeField(io, s.m_dwDriverType) &&
               io(extras.errorDetail, extras.xferFile, extras.extInfo.stream, Flag(extras.extInfo.valid)) &&
               Optional(io, buffer, s.m_strCapabilityJson) &&  //
               Optional(io, buffer, s.m_SourceNames) &&        //
               Optional(io, buffer, s.m_WiaDeviceNames) &&     //
               Optional(io, buffer, extras.deviceJson) &&      //
               Optional(io, buffer, extras.subCode);
    }
};

bool CTwainBase::WriteCopyHeader(CMemBuffer& buffer, uint32_t value, bool webcam) {
    static const std::string processUuid = NewUuidString();
    BrokerCopyHeader header = {.instanceUuid = processUuid,
                               .mainWindow = HandleBits(m_hTwainWnd),
                               .controlDllPath = GetThisModuleFolder() + "CorvantisCtrlx64.dll",
                               .cancelRequested = m_dwXferState == XferState::CancelAsked,
                               .value = value,
                               .webcam = webcam};
    if (m_pBroker) m_pBroker->DescribeSender(header);
    return ::WriteCopyHeader(buffer, header);
}

std::optional<BrokerCopyHeader> CTwainBase::CheckCopyHeader(CMemBuffer& buffer) {
    std::optional<BrokerCopyHeader> header = ReadCopyHeader(buffer);
    if (!header) return std::nullopt;
    if (m_pBroker) m_pBroker->RememberPeer(*header);
    return header;
}

bool CTwainBase::IsWebcamPeer() {
    return isWebcamPeer;
}

void CTwainBase::SetWebcamPeer(bool webcam) {
    isWebcamPeer = webcam;
}

GlobalBlock CTwainBase::SaveTwainBaseforServer() {
    if (m_bSendRemoteStatus) m_dwTransferOptions |= TransferOption::kRemoteStatus;
    uint32_t logLevel = SessionLogLevel();

    // A driver can hang while it lists its sources; a listing that the page did not bound is bounded by the setting.
    const uint32_t defaultListingMs = GetSourceListTimeoutMs();

    CMemBuffer buffer;
    if (!buffer.Reserve(kRecordCapacity) || !WriteCopyHeader(buffer, 0, false)) return {};
    const std::scoped_lock lock(m_stateLock);
    SStateFields::Timeouts timeouts = m_dwOperationTimeouts;
    uint32_t& listingMs = timeouts[ToInt(SessionTimeout::EnumSource)];
    if (listingMs == 0) listingMs = defaultListingMs;
    return FinishRecord(buffer, SStateFields::Request(FieldWriter(buffer), buffer, *this, logLevel, timeouts));
}

bool CTwainBase::LoadTwainBaseforServer(ByteView record) {
    ClearError();
    CMemBuffer buffer(record);
    if (!CheckCopyHeader(buffer)) return false;

    uint32_t logLevel = 0;
    {
        const std::scoped_lock lock(m_stateLock);
        const std::string previousIdentityJson = m_strIdentityJson;
        if (!SStateFields::Request(FieldReader(buffer), buffer, *this, logLevel, m_dwOperationTimeouts)) return false;
        if (m_strIdentityJson != previousIdentityJson) ApplyIdentityOverrides();
    }
    SetLogLevel(static_cast<int32_t>(logLevel));

    // The request has arrived where it is to run.
    m_bScanInThread = false;
    if (m_pBroker) m_pBroker->SetBrokerProcessType(0);
    return true;
}

GlobalBlock CTwainBase::SaveTwainBaseforClient(uint32_t sequence) {
    SReplyExtras extras = {GetErrorCode(), GetSubErrorCode(), GetErrorDetail(), GetDeviceJson(),
                           SExtInfoRecord::From(GetExtImageInfo())};
    LogTrace("save to client current error code: %d", ToInt(extras.error));
    LogTrace("save to client org error code: %d", extras.subCode);

    CMemBuffer buffer;
    if (!buffer.Reserve(kRecordCapacity) || !WriteCopyHeader(buffer, sequence, false)) return {};
    const std::scoped_lock lock(m_stateLock);
    extras.fileXfer = m_SetupFileXfer;
    extras.xferFile = m_strXferFileName;
    return FinishRecord(buffer, SStateFields::Reply(FieldWriter(buffer), buffer, *this, extras));
}

bool CTwainBase::LoadTwainBaseforClient(ByteView record) {
    CMemBuffer buffer(record);
    if (!CheckCopyHeader(buffer)) return false;

    SReplyExtras extras;
    TW_SETUPFILEXFER fileXfer = {};
    std::string admittedFile;
    uint32_t transfer = 0;
    {
        const std::scoped_lock lock(m_stateLock);
        if (!SStateFields::Reply(FieldReader(buffer), buffer, *this, extras)) return false;
        m_ExtImageInfo = extras.extInfo.ToInfo();
        fileXfer = m_SetupFileXfer;  // the service's own, whatever the worker sent back
        admittedFile = m_strXferFileName;
        transfer = m_dwXferFileCounter + 1;  // the one under way, or the next
    }
    // The file that was admitted before still is, as after a new template that the worker refused; EndXferFile judges
    // whether it is that of the transfer that ends. Any other is judged outside the lock, for the rule looks at the
    // disk.
    const std::optional<std::string> xferFile = StringEquals(extras.xferFile, admittedFile, Case::Insensitive)
                                                    ? admittedFile
                                                    : AdmitXferFileClaim(fileXfer, extras.xferFile, transfer);
    if (!xferFile) {
        Log(LogLevel::Error, "The worker names a file that the service did not name for the transfer: %s",
            extras.xferFile.c_str());
        return false;
    }
    {
        const std::scoped_lock lock(m_stateLock);
        m_strXferFileName = *xferFile;
    }
    if (!extras.errorDetail.empty()) SetErrorString(extras.errorDetail);
    SetErrorCode(extras.error, extras.subCode);
    LogTrace("load to client current error code: %d-%d", ToInt(extras.error), extras.subCode);
    return true;
}
