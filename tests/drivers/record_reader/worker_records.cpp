// What comes through a worker's pipe: whole streams of packets, and the records that they carry.
#include <cstring>
#include <thread>

#include "imageio/operation_record.h"
#include "local_client.h"
#include "reader.h"
#include "support/connected_pipe.h"
#include "support/test_dib.h"
#include "worker/link/worker_connection.h"
#include "worker/link/worker_request.h"

namespace {

std::string TextOf(const GlobalBlock& block) {
    return std::string(AsText(block));
}

// With a list in the work area, and what a scan leaves behind.
std::unique_ptr<LocalClient> ClientAfterScan() {
    auto client = std::make_unique<LocalClient>();
    client->SetIfShowUI(false);
    if (!client->SelectSourceByIndex(0) || !client->OpenSource() || !client->EnableSource() ||
        !client->SetCapability(ICAP_PIXELTYPE) || !client->CapGet()) {
        throw std::runtime_error("the virtual scanner does not scan");
    }
    return client;
}

class StateReader : public RecordReader {
    enum Form : char { kRequest = 'Q', kReply = 'R', kOperation = 'O', kResult = 'E' };

    std::vector<Record> MakeSamples() override {
        const auto client = ClientAfterScan();
        const SOperationParam operation{.szPath = "page.png", .hData = AsBytes("data"), .pIndices = {1, 2}};
        return {{kRequest, TextOf(client->SaveTwainBaseforServer())},
                {kReply, TextOf(client->SaveTwainBaseforClient(1))},
                {kOperation, TextOf(PackRecord(SOperatorState(), operation))},
                {kResult, TextOf(PackOperationResult({.output = AsBytes("data"), .errorDetail = "none"}))}};
    }

    bool Read(const Record& record) override {
        const ByteView bytes = AsBytes(record.bytes);
        if (record.form == kResult) return UnpackOperationResult(bytes).has_value();
        if (record.form == kOperation) {
            CMemBuffer buffer(bytes);
            SOperatorState state;
            SOperationParam operation;
            return FieldReader(buffer)(state, operation);
        }

        LocalClient client;
        client.route = RouteResult::Done;
        const bool taken =
            record.form == kRequest ? client.LoadTwainBaseforServer(bytes) : client.LoadTwainBaseforClient(bytes);
        UseState(client);
        return taken;
    }

    static void UseState(LocalClient& client) {
        client.GetErrorText();
        client.GetMagData();
        client.GetImageInfoJson(0, UINT32_MAX);
        client.GetSourceIdentityByIndex(client.GetSourceCount().value_or(0) - 1);
        client.GetCapItems(static_cast<int32_t>(client.GetCapNumItems() - 1));
        client.GetCapItemsString(0);
        client.GetPixelType();
        client.SaveTwainBaseforServer();
    }
};

// The service's side of a request.
class Session : public CImageOperator, public IWorkerClient {
    SSourceUISettings GetSourceUISettings() const override { return {}; }
    int32_t GetWorkerTimeout(MemberId) const override { return -1; }
    bool LoadWorkerState(ByteView state) override { return LoadTwainBaseforClient(state); }
    bool OnTransferFileInfo(int32_t, uint32_t) override { return true; }
    void OnPostLoadAsync(const SPostLoadEvent&, MemberId) override {}
    void OnRemoteScanStatus(const std::string&) override {}
};

// A record is all that a worker sends for one request. Its sequence numbers count from that of the request.
class PacketReader : public RecordReader {
    enum Form : char { kScan = 'S', kLoad = 'L', kSave = 'W' };

    static MemberId OperationOf(char form) {
        return form == kScan ? MemberId::EnableSource : form == kLoad ? MemberId::LoadImage : MemberId::SaveAsPNG;
    }

    static void Append(Record& record, TaskPackageHeader header, ByteView payload) {
        header.task = OperationOf(record.form);
        header.sequence = 0;
        header.size = static_cast<uint32_t>(payload.size());
        record.bytes.append(AsText(BytesOf(header))).append(AsText(payload));
    }

    std::vector<Record> MakeSamples() override {
        using enum PacketEvent;
        const GlobalBlock state = ClientAfterScan()->SaveTwainBaseforClient(0);
        const GlobalBlock result = PackOperationResult({});

        Record scan{kScan};
        Append(scan, {.event = Image, .value = 0}, MakeNoiseDib(9, 5, 1));
        Append(scan, {.event = PostTransferAsync}, state);
        Append(scan, {.event = PostAllTransfers}, state);

        Record load{kLoad};
        Append(load, {.event = Progress}, PackRecord(SProgressEvent{50, "Loading"}));
        Append(load, {.event = Image, .value = 0}, MakeNoiseDib(7, 3, 24));
        Append(load, {.event = Image, .value = 0}, MakeNoiseDib(5, 4, 4));
        Append(load, {.event = PostLoad}, PackRecord(SPostLoadEvent{.folder = "pages", .name = "a.png"}));
        Append(load, {.status = PacketStatus::Completed}, result);

        Record save{kSave};
        Append(save, {.event = FilePath}, PackRecord(SFilePathEvent{true, 1, 0, "pages", "a.png"}));
        Append(save, {.status = PacketStatus::Reply, .value = 0}, {});
        Append(save, {.status = PacketStatus::Completed}, result);
        return {scan, load, save};
    }

    static void AnswerRequest(CPipeCommunicationServer& pipe, std::string stream) {
        pipe.Connect(INFINITE);
        CPacketChannel channel(pipe, CPacketChannel::End::Worker);
        Packet request;
        while (channel.Receive(request, INFINITE) == PipeResult::Done &&
               (request.header.status != PacketStatus::Request || request.header.sequence == kNoSequence)) {
        }
        for (size_t at = 0; at + sizeof(TaskPackageHeader) <= stream.size();) {
            TaskPackageHeader header = *ValueAt<TaskPackageHeader>(AsBytes(stream), at);
            header.sequence ^= request.header.sequence;
            std::memcpy(stream.data() + at, &header, sizeof header);
            at += sizeof header + header.size;
        }
        pipe.Write(AsBytes(stream), INFINITE);
        pipe.Close();
    }

    bool Read(const Record& record) override {
        Session session;
        session.AddImage({MakeNoiseDib(6, 6)});

        const std::string name = NewPipeName();
        CPipeCommunicationServer pipe(name);
        const std::jthread worker(AnswerRequest, std::ref(pipe), record.bytes);
        const auto link = std::make_shared<CWorkerConnection>(SStartedProcess{ThisProcess()}, name, "", [](Packet) {});
        link->WaitForConnection(INFINITE);
        CWorkerRequest(session, session, link, {.task = OperationOf(record.form)}).Run(PackRecord(0));

        const bool taken = session.GetErrorCode() == ErrorCode::Success;
        for (const int32_t number : session.GetImageIdList()) {
            session.CloneImageData(number);
        }
        return taken;
    }
};

}  // namespace

std::unique_ptr<RecordReader> MakeStateReader() {
    return std::make_unique<StateReader>();
}

std::unique_ptr<RecordReader> MakePacketReader() {
    return std::make_unique<PacketReader>();
}
