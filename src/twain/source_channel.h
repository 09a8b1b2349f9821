// The way to the open source for code that needs nothing else of a session.
#pragma once

#include <corvantis/twain.h>

#include <functional>
#include <optional>
#include <utility>

#include "twain/cap_container.h"

class CSourceChannel {
public:
    // Makes one call and gives its TWRC_... code. A session's records the error of a call that fails.
    using Entry = std::function<TW_UINT16(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data)>;

    explicit CSourceChannel(Entry entry) : m_entry(std::move(entry)) {}

    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) const { return m_entry(dg, dat, msg, data); }

    // MSG_GET of a record that the source fills.
    template <class Record>
    std::optional<Record> Get(TW_UINT32 dg, TW_UINT16 dat) const {
        Record record = {};
        if (Call(dg, dat, MSG_GET, &record) != TWRC_SUCCESS) return std::nullopt;
        return record;
    }

    // A message that the source answers with a container. Empty when the call failed.
    std::optional<CCapContainer> AskCap(TW_UINT16 cap, TW_UINT16 msg, TW_UINT16 conType = TWON_DONTCARE16) const {
        TW_CAPABILITY capability = {cap, conType, nullptr};
        if (Call(DG_CONTROL, DAT_CAPABILITY, msg, &capability) != TWRC_SUCCESS) return std::nullopt;
        return CCapContainer(capability);
    }

private:
    Entry m_entry;
};
