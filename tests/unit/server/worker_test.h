// A real client with real worker processes, and the events that its page would get.
#pragma once

#include <gmock/gmock.h>

#include <memory>

#include "client/twain_client.h"
#include "support/virtual_scanner.h"
#include "support/worker_home.h"

struct SScanWorker {
    const char* file;
    const char* name;
};

// Those that the build laid beside the suite: a 64-bit suite has the 32-bit worker too, where the build has one.
inline std::vector<SScanWorker> ScanWorkersBesideTheSuite() {
    std::vector<SScanWorker> workers;
    for (const SScanWorker& worker :
         {SScanWorker{"ZARUZ2x64.exe", "For64BitDrivers"}, SScanWorker{"ZARUZ2.exe", "For32BitDrivers"}}) {
        if (IsBesideTheSuite(worker.file)) workers.push_back(worker);
    }
    return workers;
}

inline std::string ScanWorkerName(const testing::TestParamInfo<SScanWorker>& info) {
    return info.param.name;
}

class WorkerTest : public testing::Test {
protected:
    WorkerTest() {
        Use({kScanWorkerFile, "own"});
        m_client->SetIfShowUI(false);
        m_client->SetIfShowFileDialog(false);
        m_client->m_evtPreAllTransfers += {this, [this](TransferSource) { Note("begin"); }};
        m_client->m_evtPreTransfer += {this, [this] { Note("pre"); }};
        m_client->m_evtPostTransfer += {this, [this](TransferSource) { Note("post"); }};
        m_client->m_evtPostTransferAsync += {this, [this](const std::string&) { Note("info"); }};
        m_client->m_evtTransferCancelled += {this, [this] { Note("cancelled"); }};
        m_client->m_evtTransferError += {this, [this](TransferSource) { Note("error"); }};
        m_client->m_evtSourceUIClose += {this, [this] { Note("closed"); }};
        m_client->m_evtPostAllTransfers +=
            {this, [this](TransferSource) { Note("end(" + std::to_string(Error()) + ")"); }};
    }

    int32_t Error() const { return ToInt(m_client->GetErrorCode()); }

    // The scan worker that the client starts when it first needs one. The setting names it for the default driver
    // type, which a change of type would not leave alone: that starts a worker at once.
    void Use(const SScanWorker& worker) const { m_home.Set("scan0", worker.file); }

    // The events of the scan.
    std::string Scan() {
        m_events.clear();
        if (m_client->SelectSourceByIndex(0) && m_client->OpenSource()) m_client->AcquireImage();
        return JoinStrings(m_events, " ");
    }

    std::vector<int> PageNumbers() const {
        std::vector<int> numbers;
        for (const int32_t image : m_client->GetImageIdList()) {
            numbers.push_back(ScannedPageNumber(ViewOf(m_client->CloneImageData(image))));
        }
        return numbers;
    }

    VirtualScanner m_scanner{R"({"sheets": 2, "resolution": 50})"};
    WorkerHome m_home;
    std::vector<std::string> m_events;
    std::unique_ptr<CTwainClient> m_client = std::make_unique<CTwainClient>();

private:
    void Note(std::string event) { m_events.push_back(std::move(event)); }
};
