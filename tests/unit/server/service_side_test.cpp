// Scans whose pages the service goes on to work with, through its codec module and its file worker: a 32-bit suite has
// neither, so these run in the 64-bit suite alone, with each scan worker beside it.
#include "addons/codec_front.h"
#include "unit/twain/test_session.h"
#include "worker_test.h"

namespace {

using testing::ElementsAre;

class ServiceSideScan : public WorkerTest, public testing::WithParamInterface<SScanWorker> {
protected:
    ServiceSideScan() { Use(GetParam()); }
};

// The driver's compressed strips of the first page, as a session in this process takes them.
GlobalBlock DriversJpeg(int resolution) {
    TestSession session;
    EXPECT_TRUE(session.OpenSource() && session.SetTransferMode(TWSX_MEMORY));
    EXPECT_TRUE(session.Set(ICAP_COMPRESSION, TWCP_JPEG) && session.Set(ICAP_XRESOLUTION, resolution));
    session.Scan();
    return session.pages.empty() ? GlobalBlock() : std::move(session.pages[0]);
}

// The worker decodes them, to the very DIB that the service's codec used to make of the driver's bytes.
TEST_P(ServiceSideScan, SettingsReachTheScannerAndCompressedPagesArriveDecodedAsBefore) {
    ASSERT_TRUE(m_client->OpenSource());
    ASSERT_TRUE(m_client->SetTransferMode(TWSX_MEMORY));
    for (const auto& [cap, value] : {std::pair{ICAP_COMPRESSION, 0 + TWCP_JPEG}, {ICAP_XRESOLUTION, 100}}) {
        m_client->SetCapability(cap);
        m_client->SetCapType(TWON_ONEVALUE);
        m_client->SetCapValue(value);
        ASSERT_TRUE(m_client->CapSetRouted()) << Error();
    }
    m_client->SetTransferOptions(TransferOption::kPreAllTransfersEvent);

    EXPECT_TRUE(m_client->AcquireImage());
    EXPECT_THAT(m_events, ElementsAre("begin", "info", "info", "end(0)"));
    EXPECT_NEAR(m_client->GetImageWidth(1), 827, 1);

    const AddOnResult<GlobalBlock> expected = CImaging().DecodeToDIB(DriversJpeg(100));
    ASSERT_TRUE(expected);
    EXPECT_TRUE(SameDib(m_client->CloneImageData(0), expected.value));
}

TEST_P(ServiceSideScan, NoWorkerOutlivesItsClient) {
    ASSERT_TRUE(m_client->OpenSource());
    ASSERT_TRUE(m_client->FolderExists(m_home.Path()));
    CTwainClient(WorkerPolicy::OnDemand).StartWorkerLink();  // it is gone before its worker has connected

    const std::vector<UniqueHandle> workers = RunningWorkers();
    ASSERT_GE(workers.size(), 2u);
    m_client.reset();
    for (const UniqueHandle& worker : workers) {
        EXPECT_EQ(::WaitForSingleObject(worker.get(), kPatienceMs), WAIT_OBJECT_0);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, ServiceSideScan, testing::ValuesIn(ScanWorkersBesideTheSuite()), ScanWorkerName);

}  // namespace
