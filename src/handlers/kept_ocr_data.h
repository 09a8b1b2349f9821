#pragma once

#include <memory>
#include <mutex>

#include "foundation/global_block.h"

// The document of a client's last recognition, for "GetOCRRestult" and "SaveOCRRestult".
class KeptOcrData {
public:
    void Replace(GlobalBlock document) {
        auto shared = document.empty() ? nullptr : std::make_shared<const GlobalBlock>(std::move(document));
        const std::lock_guard lock(m_mutex);
        m_document = std::move(shared);
    }

    // Null when there is none.
    std::shared_ptr<const GlobalBlock> Get() const {
        const std::lock_guard lock(m_mutex);
        return m_document;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const GlobalBlock> m_document;
};
