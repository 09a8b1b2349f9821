/*
 * Carries a document operation from opening to outcome: Open records the result in the list,
 * ForEachPage runs the work page by page, and FinishChange commits the index and records how it
 * ended. Page work hands its failure back as a PageFailure value, which FinishChange turns into
 * the list's error. The system's last error belongs to the thread, so it is read right after the
 * call that set it.
 */
#include "imagestore/document_work.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <utility>

#include "foundation/json.h"
#include "foundation/log.h"
#include "imagestore/image_list.h"
#include "imagestore/storage_manager.h"

namespace {

constexpr uint64_t kRoomForPages = 100 * 1024 * 1024;
constexpr size_t kMostPagesOnOneThread = 4;

int ChooseThreadCount(int32_t maxThreads, size_t pageCount) {
    if (maxThreads < 2) return 1;
    const int processors = omp_get_num_procs();
    // With maxThreads 8, 4 processors and 6 pages this gives min(8, 4, 6) = 4 threads. With 4
    // pages the function still answers 1, as kMostPagesOnOneThread is not exceeded.
    const auto threads = static_cast<int>(std::min<size_t>(std::min(maxThreads, processors), pageCount));
    LogDebug("omp_get_num_procs %d.", processors);
    LogDebug("omp_set_num_threads %d.", threads);
    return pageCount > kMostPagesOnOneThread ? threads : 1;
}

// Clearing the thread's last error first keeps a value left by an earlier call from being reported
// as the cause of a missing document.
OpenedStorage Open(CMultiImageTWAIN& list, const DocumentAccess& document, StorageUse use, SystemError systemError) {
    ::SetLastError(ERROR_SUCCESS);
    OpenedStorage opened = LocalStorageManager::Instance().OpenLocalStorage(document, use);
    const bool withCause = opened.error == ErrorCode::UidNotFound && systemError == SystemError::Report;
    list.SetErrorCode(opened.error, withCause ? static_cast<int32_t>(::GetLastError()) : 0);
    return opened;
}

}  // namespace

std::shared_ptr<const LocalStorage> OpenDocument(CMultiImageTWAIN& list, const DocumentAccess& document,
                                                 SystemError systemError) {
    return std::move(Open(list, document, StorageUse::Read, systemError).storage);
}

ChangingDocument OpenDocumentToChange(CMultiImageTWAIN& list, const DocumentAccess& document, SystemError systemError) {
    return ChangingDocument(Open(list, document, StorageUse::Change, systemError));
}

void MakeRoomForPages(CMultiImageTWAIN& list) {
    list.CollectMemoryIfNeeded(kRoomForPages);
}

PageFailure CheckDiskSpace(CMultiImageTWAIN& list) {
    if (list.CheckCacheFolder({}, 0, /*notify=*/false)) return {};
    return {ErrorCode::InsufficientDiskSpace};
}

bool IsRawPage(const StoragePageInfo& page) {
    return page.type != kDibPageType && page.type != kPdfPageType;
}

bool HasARawPage(const StorageIndex& index) {
    return std::ranges::any_of(index.imageInfos, [](const auto& entry) { return IsRawPage(entry.second); });
}

bool FinishChange(CMultiImageTWAIN& list, LocalStorage& storage, StorageIndex index, PageFailure failure,
                  Json::Value& out) {
    // The commit runs even after a failure, so that the pages finished before it stay in the
    // document. A failure that is already there wins over one of the commit.
    if (!storage.CommitStorageIndex(std::move(index)) && !failure) {
        failure = {ErrorCode::GeneralFailure, static_cast<int32_t>(::GetLastError())};
    }
    // `index` has been moved from, so the order is read back from the storage.
    SetJsonStringArray(out, "imageIds", storage.Index().imageOrders);
    return failure ? list.Fail(failure.code, failure.subCode) : list.Succeed();
}

void ForEachPage(size_t count, int32_t maxThreads, const std::function<bool(size_t)>& work) {
    const int threads = ChooseThreadCount(maxThreads, count);
    std::atomic<bool> stopped = false;
    std::exception_ptr thrown;  // an exception may not leave the parallel loop

#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
    // Static scheduling gives each thread a block of neighbouring pages. With 8 pages on 4
    // threads, page 4 may be done when page 1 fails, so the finished pages need not be an unbroken
    // run from 0.
    for (size_t page = 0; page < count; ++page) {
        try {
            // An OpenMP loop cannot be left with break, so after a stop the remaining rounds pass
            // without calling `work`. Calls already running on other threads still finish.
            if (!stopped && !work(page)) stopped = true;
        } catch (...) {
            stopped = true;
#pragma omp critical(document_pages)
            // Several threads may throw at once; the critical section orders their writes, and the
            // last one is rethrown.
            thrown = std::current_exception();
        }
    }
    if (thrown) std::rethrow_exception(thrown);
}
