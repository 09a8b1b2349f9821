// A ServiceHome in which a client's workers can run, with the codec module and the TWAIN manager of the simulators.
// The suite must run scan_worker, linked_file_worker, twain_manager and codec. The home must outlive its clients. It
// has the scan workers and managers of both bitnesses that lie beside the suite; a 32-bit suite has no more.
#pragma once

#include "foundation/win32.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <vector>

#include "foundation/handles.h"
#include "support/patience.h"
#include "support/service_home.h"

// The processes that this one has started and that still run.
inline std::vector<UniqueHandle> RunningWorkers() {
    std::vector<UniqueHandle> workers;
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{.dwSize = sizeof entry};
    for (BOOL found = ::Process32FirstW(snapshot.get(), &entry); found;
         found = ::Process32NextW(snapshot.get(), &entry)) {
        const std::wstring_view name = entry.szExeFile;
        const bool isWorker = name.starts_with(L"ZARUZ2") || name.ends_with(L"-worker.exe");
        if (!isWorker || entry.th32ParentProcessID != ::GetCurrentProcessId()) continue;
        UniqueHandle process(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
        if (process && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) workers.push_back(std::move(process));
    }
    return workers;
}

class WorkerHome : public ServiceHome {
public:
    explicit WorkerHome(std::initializer_list<Setting> settings = {}) : ServiceHome(settings) {
        for (const char* name : {"ZARUZ2x64.exe", "TWAINDSMx64.DLL", "ZARUZ2.exe", "twain_32\\TWAINDSM.DLL"}) {
            if (IsBesideTheSuite(name)) Install(name);
        }
        if (kIs32BitProcess) return;
        for (const char* name : {kFileWorker, "QVCodecx64.dll"})
            Install(name);
        SetSecondWorkerExePath(Path(kFileWorker));
    }

    ~WorkerHome() {
        for (const UniqueHandle& worker : RunningWorkers()) {
            EXPECT_EQ(::WaitForSingleObject(worker.get(), kPatienceMs), WAIT_OBJECT_0) << "it outlived its client";
            ::TerminateProcess(worker.get(), 0);
        }
    }

private:
    static constexpr const char* kFileWorker = "linked-file-worker.exe";
};
