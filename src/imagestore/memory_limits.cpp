// The list's memory limit, which is measured against the working set of the whole process, and the collection pass.
#include "foundation/win32.h"

#include <psapi.h>

#include "foundation/log.h"
#include "imagestore/image_cache.h"
#include "imagestore/image_list.h"
#include "imagestore/image_slots.h"
#include "imagestore/memory_collector.h"

namespace {

constexpr uint64_t kMebibyte = 1024 * 1024;
constexpr uint64_t kOutputMemoryThreshold = 1100 * kMebibyte;

// A pass frees this share of the limit, so that the next few images do not each start another.
constexpr double kHeadroomShare = 0.3;

uint64_t CollectionTarget(uint64_t used, uint64_t limit) {
    const auto headroom = static_cast<uint64_t>(static_cast<double>(limit) * kHeadroomShare);
    return used >= limit + headroom ? headroom + (used - limit) : headroom;
}

}  // namespace

bool CMultiImageTWAIN::SetMemoryLimitMode(MemoryLimitMode mode) {
    if (mode != MemoryLimitMode::CacheFiles && mode != MemoryLimitMode::Refuse) return false;
    m_limitMode = mode;
    return true;
}

uint64_t CMultiImageTWAIN::MemoryLimitBytes() const {
    return m_bufferMemoryLimit * kMebibyte;
}

uint64_t CMultiImageTWAIN::GetMemoryUsed() const {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return MemoryLimitBytes();
    return counters.WorkingSetSize;
}

bool CMultiImageTWAIN::IsMemoryExceeded(uint64_t need) const {
    const uint64_t limit = MemoryLimitBytes();
    const uint64_t used = GetMemoryUsed();
    LogTrace("MemoryUsed: total=%llu, current=%llu, need=%llu\r\n", limit, used, need);
    return used >= limit || need >= limit - used;
}

// A list of one image is never refused: each new image takes the place of the last.
bool CMultiImageTWAIN::IsRefusedByMemoryLimit(uint64_t bytes) const {
    if (m_limitMode != MemoryLimitMode::Refuse) return false;
    if (const ReadLock lock(m_listLock); m_maxImagesInBuffer == 1) return false;
    if (!IsMemoryExceeded(bytes)) return false;
    LogTrace("Memory exceed: format=%u, set=%u", ToInt(MemoryLimitMode::Refuse), QueryBufferMemoryLimit());
    return true;
}

bool CMultiImageTWAIN::IsMemoryAvailableForOutput() const {
    return GetMemoryUsed() < kOutputMemoryThreshold;
}

void CMultiImageTWAIN::StopCollector() {
    m_collector->Stop();
}

void CMultiImageTWAIN::CollectMemoryIfNeeded(uint64_t need) {
    if (m_limitMode == MemoryLimitMode::CacheFiles && IsMemoryExceeded(need)) CollectMemory(Collection::Urgent);
}

void CMultiImageTWAIN::CollectMemory(Collection collection) {
    if (m_limitMode != MemoryLimitMode::CacheFiles) return;
    if (m_collectorEnabled) {
        if (const ReadLock lock(m_listLock); m_slots->Count() <= 1) return;
        if (m_collector->Request(collection)) return;
    }
    CollectMemoryInner(collection);
}

// Weak, so that an image removed during a long pass is neither kept alive nor written.
std::vector<std::weak_ptr<CCachedImage>> CMultiImageTWAIN::ImagesInMemory() const {
    const ReadLock lock(m_listLock);
    std::vector<std::weak_ptr<CCachedImage>> images;
    for (int32_t index = 0; index < m_slots->Count(); ++index) {
        if (!(*m_slots)[index]->IsOnDisk()) images.push_back((*m_slots)[index]);
    }
    return images;
}

void CMultiImageTWAIN::CollectMemoryInner(Collection collection) {
    const bool urgent = collection == Collection::Urgent;
    const uint64_t used = GetMemoryUsed();
    const uint64_t limit = MemoryLimitBytes();
    if (!urgent && used < limit) return;

    // Asked once here, a full disk raises one event and not one for each image.
    const std::vector<std::weak_ptr<CCachedImage>> candidates = ImagesInMemory();
    if (candidates.empty() || !m_cache->CanWriteCacheFiles()) return;

    const uint64_t target = CollectionTarget(used, limit);
    LogTrace("CollectMemoryInner begin %d-%zu, size=%llu, realloc=%d", 1, candidates.size(), target, urgent);
    uint64_t released = 0;
    int32_t cached = 0;
    for (const std::weak_ptr<CCachedImage>& candidate : candidates) {
        if (m_collector->IsStopped() || (!urgent && released >= target)) break;
        const CCachedImagePtr image = candidate.lock();
        if (!image) continue;
        released += image->ReleaseOriginal();
        cached += image->IsOnDisk();
    }
    LogTrace(urgent ? "released memory 1 %llu" : "released memory %llu", released);
    LogTrace("CollectMemoryInner end %d in cache", cached);
}
