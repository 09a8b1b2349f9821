// The image list's operations on whole documents, and on pages that do not pass through the list.
#include <algorithm>
#include <functional>
#include <utility>

#include "foundation/identifiers.h"
#include "foundation/image_file_type.h"
#include "foundation/json.h"
#include "foundation/log.h"
#include "imagestore/document_work.h"
#include "imagestore/image_list.h"
#include "imagestore/storage_manager.h"

namespace {

const Json::Value& MemberOf(const Json::Value& object, const char* name) {
    return object.isObject() ? object[name] : Json::Value::nullSingleton();
}

std::string TextMemberOf(const Json::Value& object, const char* name) {
    const Json::Value& member = MemberOf(object, name);
    return member.isString() ? member.asString() : std::string();
}

Json::Value GetStorageDocumentJson(const std::string& uid, const StorageIndex& index) {
    Json::Value description(Json::objectValue);
    description["uid"] = uid;
    Json::Value& pages = description["pages"] = Json::arrayValue;
    for (const std::string& pageUid : index.imageOrders) {
        if (index.FindPage(pageUid)) pages.append(Json::objectValue)["uid"] = pageUid;
    }
    if (!index.metadata.empty()) {
        description["metadata"] = ParseJsonString(index.metadata, JsonErrors::Quiet).value_or(index.metadata);
    }
    return description;
}

bool Commit(CMultiImageTWAIN& list, LocalStorage& storage, StorageIndex index) {
    return storage.CommitStorageIndex(std::move(index)) ? list.Succeed() : list.Fail(ErrorCode::GeneralFailure);
}

// Writes a page under a new uid and gives it a record in `index`, but no place in the order yet.
std::optional<std::string> WriteNewPage(LocalStorage& storage, StorageIndex& index, const StoragePageInfo& page,
                                        GlobalBlock payload) {
    std::string uid = GenerateUid();
    if (!storage.WriteStoragePage(uid, page, std::move(payload))) return std::nullopt;
    index.imageInfos[uid] = page;
    return uid;
}

// Locks two documents in the order of their addresses, so that transfers in opposite directions cannot deadlock.
class TransferLock {
public:
    TransferLock(const LocalStorage& target, const LocalStorage& source, bool changesSource) {
        const bool targetFirst = std::less_equal<>()(&target, &source);
        if (targetFirst) m_target = WriteLock(target.GetLock());
        if (changesSource) {
            m_changedSource = WriteLock(source.GetLock());
        } else {
            m_source = ReadLock(source.GetLock());
        }
        if (!targetFirst) m_target = WriteLock(target.GetLock());
    }

private:
    WriteLock m_target;
    WriteLock m_changedSource;
    ReadLock m_source;
};

struct CopiedPages {
    std::vector<std::string> originals;
    std::vector<std::string> copies;
    PageFailure failure;
};

// Pages that cannot be read are passed over; one that cannot be written ends the work.
CopiedPages CopyPages(const LocalStorage& source, const std::vector<std::string>& uids, LocalStorage& target,
                      StorageIndex& targetIndex) {
    CopiedPages copied;
    for (const std::string& uid : uids) {
        const StoragePageInfo* page = source.Index().FindPage(uid);
        if (!page) continue;
        GlobalBlock payload = source.ReadStoragePage(uid, *page);
        if (!payload) {
            LogDebug("Get cached image %s failed, skip.", uid.c_str());
            continue;
        }

        std::optional<std::string> copy = WriteNewPage(target, targetIndex, *page, std::move(payload));
        if (!copy) {
            copied.failure = {ErrorCode::GeneralFailure};
            break;
        }
        copied.originals.push_back(uid);
        copied.copies.push_back(std::move(*copy));
    }
    return copied;
}

// Takes out of the source the pages whose copies the target has committed, and no others.
bool RemoveMovedPages(LocalStorage& source, const LocalStorage& target, const CopiedPages& copied) {
    if (copied.copies.empty() || !target.Index().imageInfos.contains(copied.copies.front())) return true;
    StorageIndex index = source.Index();
    for (const std::string& uid : copied.originals) {
        index.RemoveFirst(uid);
    }
    return source.CommitStorageIndex(std::move(index));
}

// The PDF hooks need not say why they failed.
ErrorCode PdfFailure(const CMultiImageTWAIN& list) {
    const ErrorCode reported = list.GetErrorCode();
    return reported == ErrorCode::Success ? ErrorCode::GeneralFailure : reported;
}

// A page file and its record cannot be replaced in one step. Where the old record could not read the new file, the
// document is first committed with the new content under another uid in the page's place.
bool CommitStandIn(LocalStorage& storage, const std::string& uid, const StoragePageInfo& page, ByteView content) {
    StorageIndex index = storage.Index();
    const std::optional<std::string> standIn = WriteNewPage(storage, index, page, GlobalBlock::CopyOf(content));
    if (!standIn) return false;
    std::ranges::replace(index.imageOrders, uid, *standIn);
    return storage.CommitStorageIndex(std::move(index));
}

bool HasAtMostARawPage(const StorageIndex& index) {
    if (index.imageInfos.size() != 1) return index.imageInfos.empty();
    return IsRawPage(index.imageInfos.begin()->second);
}

// Whether copying these pages into the target would put a raw page beside another.
bool MixesARawPage(const StorageIndex& source, const std::vector<std::string>& uids, const StorageIndex& target) {
    const bool copiesARawPage = std::ranges::any_of(uids, [&](const std::string& uid) {
        const StoragePageInfo* page = source.FindPage(uid);
        return page && IsRawPage(*page);
    });
    return (copiesARawPage && (uids.size() > 1 || !target.imageInfos.empty())) ||
           (HasARawPage(target) && !uids.empty());
}

// The content takes the place of the page whose uid sorts first.
bool ReplaceContent(LocalStorage& storage, ByteView content, const std::string& type) {
    StorageIndex index = storage.Index();
    if (index.imageInfos.empty()) {
        index.imageOrders.push_back(GenerateUid());
        index.imageInfos[index.imageOrders.back()] = {};
    }
    auto& [uid, page] = *index.imageInfos.begin();
    const bool wasCompressed = page.compressType != 0;
    page = {.type = type, .encryptType = page.encryptType};

    if (wasCompressed) {
        if (!CommitStandIn(storage, uid, page, content)) return false;
        index.imageInfos.insert(storage.Index().imageInfos.begin(), storage.Index().imageInfos.end());  // to prune it
    }
    return storage.WriteStoragePage(uid, page, GlobalBlock::CopyOf(content)) &&
           storage.CommitStorageIndex(std::move(index));
}

}  // namespace

std::optional<std::string> CMultiImageTWAIN::CreateLocalStorage(const std::string& optionsJson,
                                                                const std::string& uid) {
    // Quietly: the text may hold the password.
    const Json::Value options = ParseJsonString(optionsJson, JsonErrors::Quiet).value_or(Json::nullValue);
    if (options.isNull() && !optionsJson.empty()) LogDebug("Parse json string failed:");
    const DocumentAccess document{uid.empty() ? GenerateUid() : uid, TextMemberOf(options, "password")};

    const WriteLock storageLock(m_storageLock);
    ErrorCode error = CheckDiskSpace(*this).code;
    if (error == ErrorCode::Success) {
        error = LocalStorageManager::Instance().CreateLocalStorage(document, TextMemberOf(options, "metadata"));
    }
    SetErrorCode(error);
    return error == ErrorCode::Success ? std::optional(document.uid) : std::nullopt;
}

bool CMultiImageTWAIN::LocalStorageExists(const std::string& uid) {
    const WriteLock storageLock(m_storageLock);
    ClearError();
    return LocalStorageManager::Instance().Exists(uid);
}

bool CMultiImageTWAIN::RemoveLocalStorage(const DocumentAccess& document) {
    const WriteLock storageLock(m_storageLock);
    const ErrorCode error = LocalStorageManager::Instance().DeleteLocalStorage(document);
    SetErrorCode(error);
    return error == ErrorCode::Success;
}

bool CMultiImageTWAIN::GetLocalStorageInfo(const DocumentAccess& document, Json::Value& out) {
    const WriteLock storageLock(m_storageLock);
    const std::shared_ptr<const LocalStorage> storage = OpenDocument(*this, document);
    if (!storage) return false;
    const ReadLock documentLock(storage->GetLock());
    out = GetStorageDocumentJson(document.uid, storage->Index());
    return true;
}

bool CMultiImageTWAIN::SetLocalStorageMetadata(const DocumentAccess& document, const Json::Value& request,
                                               Json::Value& out) {
    const WriteLock storageLock(m_storageLock);
    const ChangingDocument storage = OpenDocumentToChange(*this, document);
    if (!storage) return false;
    const WriteLock documentLock(storage->GetLock());

    const Json::Value& metadata = MemberOf(request, "metadata");
    StorageIndex index = storage->Index();
    index.metadata = metadata.isString() ? metadata.asString() : SerializeJson(metadata);
    if (!Commit(*this, *storage, std::move(index))) return false;
    out = GetStorageDocumentJson(document.uid, storage->Index());
    return true;
}

bool CMultiImageTWAIN::RemoveStoragePages(const DocumentAccess& document, const PageSelection& pages) {
    const WriteLock storageLock(m_storageLock);
    const ChangingDocument storage = OpenDocumentToChange(*this, document);
    if (!storage) return false;
    if (pages.keys.empty()) return Fail(ErrorCode::InvalidValue);
    const WriteLock documentLock(storage->GetLock());

    // Each position counts in the order as the removals before it have left it.
    StorageIndex index = storage->Index();
    for (const std::string& key : pages.keys) {
        if (pages.byUid) {
            if (!index.imageInfos.contains(key)) return Fail(ErrorCode::InvalidValue);
            index.RemoveFirst(key);
        } else {
            const std::optional<size_t> position = index.PositionOf(key);
            if (!position) return Fail(ErrorCode::InvalidIndex);
            index.imageOrders.erase(index.imageOrders.begin() + static_cast<ptrdiff_t>(*position));
        }
    }
    return Commit(*this, *storage, std::move(index));
}

bool CMultiImageTWAIN::CopyStorageImages(const DocumentAccess& target, int32_t insertIndex,
                                         const DocumentAccess& source, const PageSelection& pages, Json::Value& out) {
    return CopyStorageImagesInner(target, insertIndex, source, pages, PageTransfer::Copy, out);
}

bool CMultiImageTWAIN::MoveStorageImages(const DocumentAccess& target, int32_t insertIndex,
                                         const DocumentAccess& source, const PageSelection& pages, Json::Value& out) {
    return CopyStorageImagesInner(target, insertIndex, source, pages, PageTransfer::Move, out);
}

// A move is a copy and then a removal, each committed on its own: cut short, it leaves pages twice, never nowhere.
// Within one document it reorders.
bool CMultiImageTWAIN::CopyStorageImagesInner(const DocumentAccess& target, int32_t insertIndex,
                                              const DocumentAccess& source, const PageSelection& pages,
                                              PageTransfer transfer, Json::Value& out) {
    MakeRoomForPages(*this);
    const WriteLock storageLock(m_storageLock);
    const bool moves = transfer == PageTransfer::Move;
    const ChangingDocument changedSource = moves ? OpenDocumentToChange(*this, source) : ChangingDocument();
    const std::shared_ptr<const LocalStorage> from = moves ? changedSource.Shared() : OpenDocument(*this, source);
    if (!from) return false;
    const ChangingDocument to = OpenDocumentToChange(*this, target);
    if (!to) return false;
    const TransferLock documentLocks(*to, *from, moves);
    const SelectedPages selected = from->Index().Select(pages);
    if (selected.error != ErrorCode::Success) return Fail(selected.error);
    if (from != to.Shared() && MixesARawPage(from->Index(), selected.uids, to->Index())) {
        return Fail(ErrorCode::FormatNotSupported);
    }

    OnOperateStatus("Processing...", -1);
    StorageIndex index = to->Index();
    const CopiedPages copied = CopyPages(*from, selected.uids, *to, index);
    index.InsertPages(insertIndex, copied.copies);
    bool succeeded = FinishChange(*this, *to, std::move(index), copied.failure, out);

    if (moves && !RemoveMovedPages(*changedSource, *to, copied)) {
        succeeded = Fail(ErrorCode::GeneralFailure);
    }
    if (from == to.Shared()) SetJsonStringArray(out, "imageIds", to->Index().imageOrders);
    OnOperateStatus("", 100);
    return succeeded;
}

bool CMultiImageTWAIN::AddPdfToStorage(const DocumentAccess& document, int32_t insertIndex, ByteView pdf,
                                       const std::string& pdfPassword, Json::Value& out) {
    if (pdf.empty()) return Fail(ErrorCode::InvalidValue);
    MakeRoomForPages(*this);
    ClearError();
    const int32_t pageCount = GetPDFPageCount(pdf, pdfPassword);
    if (pageCount < 1) {
        LogDebug("failed to get pdf page count");
        return Fail(PdfFailure(*this), GetSubErrorCode());
    }

    const WriteLock storageLock(m_storageLock);
    const ChangingDocument storage = OpenDocumentToChange(*this, document);
    if (!storage) return false;
    const WriteLock documentLock(storage->GetLock());
    if (HasARawPage(storage->Index())) return Fail(ErrorCode::FormatNotSupported);

    StorageIndex index = storage->Index();
    std::vector<std::string> added;
    const auto addPage = [&](int32_t pageIndex) -> PageFailure {
        if (const PageFailure noSpace = CheckDiskSpace(*this)) return noSpace;
        GlobalBlock page = GetPDFPageImage(pdf, pdfPassword, pageIndex);
        if (page.empty()) {
            LogDebug("failed to get pdf page %d", pageIndex);
            return {PdfFailure(*this)};
        }
        const auto uid = WriteNewPage(*storage, index, {.type = std::string(kPdfPageType)}, std::move(page));
        if (!uid) return {ErrorCode::GeneralFailure};
        added.push_back(*uid);
        return {};
    };
    PageFailure failure;
    for (int32_t pageIndex = 0; pageIndex < pageCount && !failure; ++pageIndex) {
        failure = addPage(pageIndex);
    }
    index.InsertPages(insertIndex, added);
    return FinishChange(*this, *storage, std::move(index), failure, out);
}

bool CMultiImageTWAIN::SetStorageContent(const DocumentAccess& document, ByteView data, const std::string& type,
                                         Replaceable replaceable) {
    if (data.empty()) return Fail(ErrorCode::InvalidValue);
    MakeRoomForPages(*this);
    const WriteLock storageLock(m_storageLock);
    const ChangingDocument storage = OpenDocumentToChange(*this, document);
    if (!storage) return false;
    const WriteLock documentLock(storage->GetLock());

    if (replaceable == Replaceable::RawPageOnly && !HasAtMostARawPage(storage->Index())) {
        return Fail(ErrorCode::FormatNotSupported);
    }
    if (IsSupportedPageType(type) && GetImageTypeFromBytes(data) == ImageFileType::Undetected) {
        return Fail(ErrorCode::InvalidValue);
    }
    if (const PageFailure noSpace = CheckDiskSpace(*this)) return Fail(noSpace.code);
    return ReplaceContent(*storage, data, type) || Fail(ErrorCode::GeneralFailure);
}
