/*
 * Detaches all subscribers of a client's events in one pass over their common base type.
 */
#include "client/client_events.h"

#include <initializer_list>

void CClientEvents::ClearEvents() {
    // The list is kept by hand: an event added to the class must be added here too, or its
    // subscribers survive ClearEvents.
    const std::initializer_list<events::event_base*> all = {
        &m_evtFrameCaptured,     &m_evtPreTransfer,     &m_evtPostTransfer,      &m_evtPostTransferAsync,
        &m_evtPostAllTransfers,  &m_evtPreAllTransfers, &m_evtTransferCancelled, &m_evtTransferError,
        &m_evtRemoteScanStatus,  &m_evtDiskExceedLimit, &m_evtVideoStopped,      &m_evtBitmapChanged,
        &m_evtSourceUIClose,     &m_evtMessage,         &m_evtPostLoad,          &m_evtGetFilePath,
        &m_evtLocalFileSelected, &m_evtPercentDone,     &m_evtSourceSelect,
    };
    for (events::event_base* event : all) {
        event->Clear();
    }
}
