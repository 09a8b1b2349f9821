// Steps that the image list's document operations share.
#pragma once

#include <json/forwards.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/error_code.h"
#include "imagestore/local_storage.h"
#include "imagestore/storage_manager.h"

class CMultiImageTWAIN;

// Why the work on a document's pages stopped; false while it has not.
struct PageFailure {
    ErrorCode code = ErrorCode::Success;
    int32_t subCode = 0;

    explicit operator bool() const { return code != ErrorCode::Success; }
};

enum class SystemError { Omit, Report };

// A document opened to be changed. Until it is let go the document cannot be deleted (StorageInUse), so a change does
// not answer as stored what went with it meanwhile. Only this gives a document that can be written.
class ChangingDocument {
public:
    ChangingDocument() = default;
    explicit ChangingDocument(OpenedStorage opened)
        : m_storage(std::move(opened.storage)), m_hold(std::move(opened.hold)) {}

    explicit operator bool() const { return m_storage != nullptr; }
    LocalStorage* operator->() const { return m_storage.get(); }
    LocalStorage& operator*() const { return *m_storage; }
    const std::shared_ptr<LocalStorage>& Shared() const { return m_storage; }

private:
    std::shared_ptr<LocalStorage> m_storage;
    std::optional<DocumentHold> m_hold;
};

// Clears the list's error and opens the document. Null, with the error recorded, when that fails; `systemError` says
// whether the cause of a missing document goes with it.
std::shared_ptr<const LocalStorage> OpenDocument(CMultiImageTWAIN& list, const DocumentAccess& document,
                                                 SystemError systemError = SystemError::Omit);
ChangingDocument OpenDocumentToChange(CMultiImageTWAIN& list, const DocumentAccess& document,
                                      SystemError systemError = SystemError::Omit);

// Asks for a collection when the list has less memory left than the work on a few pages takes.
void MakeRoomForPages(CMultiImageTWAIN& list);

PageFailure CheckDiskSpace(CMultiImageTWAIN& list);

// Pages that were added as such are DIBs or PDFs. Every other type came as a blob, the raw page, which the document
// can only give back as it is: so it is the document's one page, and no other page is added beside it.
bool IsRawPage(const StoragePageInfo& page);
bool HasARawPage(const StorageIndex& index);

// Ends a change: commits `index`, which holds what was done before any `failure`, gives its order as "imageIds", and
// records the outcome.
bool FinishChange(CMultiImageTWAIN& list, LocalStorage& storage, StorageIndex index, PageFailure failure,
                  Json::Value& out);

// Calls `work` for 0 to count - 1, on up to `maxThreads` threads when there are enough pages for that to pay. Once a
// call has returned false or thrown, no further one begins.
void ForEachPage(size_t count, int32_t maxThreads, const std::function<bool(size_t)>& work);
