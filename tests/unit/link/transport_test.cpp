#include <gmock/gmock.h>

#include <future>
#include <thread>
#include <tuple>

#include "support/connected_pipe.h"
#include "support/temp_folder.h"
#include "worker/link/packet_channel.h"
#include "worker/link/task_list.h"

namespace {

TEST(PipeTest, ServesOneNameOnceAndToOneClient) {
    ConnectedPipe pipe;
    EXPECT_EQ(CPipeCommunicationServer(pipe.name).Connect(0), PipeResult::Failed);
    EXPECT_EQ(CPipeCommunicationClient().Connect(pipe.name, ThisProcess().get(), 0), PipeResult::TimedOut);
}

TEST(PipeTest, RefusesAPipeThatAnotherProcessServes) {
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started{};
    wchar_t command[] = L"cmd.exe";
    ASSERT_TRUE(::CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_SUSPENDED | DETACHED_PROCESS,
                                 nullptr, nullptr, &startup, &started));
    const UniqueHandle expected(started.hProcess);
    const UniqueHandle thread(started.hThread);

    const std::string name = NewPipeName();
    const CPipeCommunicationServer impostor(name);
    CPipeCommunicationClient client;
    EXPECT_EQ(client.Connect(name, expected.get(), INFINITE), PipeResult::Failed);
    EXPECT_EQ(client.GetLastError(), ERROR_ACCESS_DENIED);

    // Nor does it wait for a process that has ended.
    ::TerminateProcess(expected.get(), 0);
    EXPECT_EQ(CPipeCommunicationClient().Connect(NewPipeName(), expected.get(), INFINITE), PipeResult::Failed);
}

TEST(PipeTest, CloseEndsAWaitingReadAndWriteAndLeavesWhatWasWritten) {
    ConnectedPipe pipe;
    const std::string moreThanItHolds = NoiseBytes(20'000'000);
    uint8_t byte = 0;
    auto reading = std::async([&] { return pipe.client.Read(MutableBytesOf(byte), INFINITE); });
    auto writing = std::async([&] { return pipe.client.Write(AsBytes(moreThanItHolds), INFINITE); });
    uint32_t start[2] = {};
    ASSERT_EQ(pipe.server.Read(MutableBytesOf(start[0]), INFINITE), PipeResult::Done);

    pipe.client.Close();
    EXPECT_EQ(reading.get(), PipeResult::Failed);
    EXPECT_EQ(writing.get(), PipeResult::Failed);
    EXPECT_EQ(pipe.server.Read(MutableBytesOf(start[1]), INFINITE), PipeResult::Done);
    EXPECT_EQ(AsText(BytesOf(start)), moreThanItHolds.substr(0, sizeof start));
}

TEST(PacketChannelTest, HeaderHasItsFieldsWhereAPeerExpectsThem) {
    ConnectedPipe pipe;
    const TaskPackageHeader header = {.task = MemberId::EnableSource,
                                      .sequence = 5,
                                      .status = PacketStatus::Failed,
                                      .error = -1020,
                                      .showUI = 1,
                                      .nonScanFlag = 9};
    CPacketChannel(pipe.client).Send(header, AsBytes("abc"), INFINITE);

    std::array<uint8_t, 65> wire;
    ASSERT_EQ(pipe.server.Read(wire, INFINITE), PipeResult::Done);
    for (const auto& [offset, value] :
         {std::pair{0, 268}, {4, 5}, {8, 5}, {28, 3}, {40, 11}, {44, -1020}, {48, -1}, {52, 1}, {58, 9}}) {
        EXPECT_EQ(ValueAt<int32_t>(wire, offset), value) << offset;
    }
    EXPECT_EQ(AsText(wire).substr(62), "abc");
    EXPECT_EQ(pipe.server.Read(wire, 0), PipeResult::TimedOut);
}

TEST(PacketChannelTest, JoinsAPacketThatComesByteByByteAfterASilence) {
    ConnectedPipe pipe;
    CPacketChannel receiver(pipe.server);
    Packet packet;
    EXPECT_EQ(receiver.Receive(packet, 0), PipeResult::TimedOut);

    const std::jthread sender([&] {
        const std::string bytes = std::string(AsText(BytesOf(TaskPackageHeader{.sequence = 7, .size = 5}))) + "hello";
        for (const char byte : bytes)
            pipe.client.Write(BytesOf(byte), INFINITE);
    });
    ASSERT_EQ(receiver.Receive(packet, INFINITE), PipeResult::Done);
    EXPECT_EQ(+packet.header.sequence, 7);
    EXPECT_EQ(AsText(packet.payload), "hello");
}

TEST(PacketChannelTest, APacketThatIsCutShortOrTooLargeEndsTheLink) {
    for (const uint32_t announced : {100u, 0xF0000000u, 0xFFFFFFFFu}) {
        ConnectedPipe pipe;
        pipe.client.Write(BytesOf(TaskPackageHeader{.size = announced}), INFINITE);
        pipe.client.Write(AsBytes("too little"), INFINITE);
        pipe.client.Close();

        Packet packet;
        EXPECT_EQ(CPacketChannel(pipe.server).Receive(packet, INFINITE), PipeResult::Failed) << announced;
        EXPECT_LT(packet.payload.size(), 200'000'000u);
    }
}

// The two ends of a link whose payloads may cross in sections, both in this process.
struct LinkWithSections {
    LinkWithSections() {
        PayloadSectionsGrant grant;
        std::optional<CPayloadSections> serviceSide = CPayloadSections::Make(::GetCurrentProcess(), grant);
        if (!serviceSide) throw std::runtime_error("no sections");
        // As the service offers them: the worker's end takes them from the packet.
        service.Send({.event = PacketEvent::PayloadSections}, BytesOf(grant), INFINITE);
        Packet offer;
        if (worker.Receive(offer, INFINITE) != PipeResult::Done) throw std::runtime_error("no offer");
        service.UseSections(std::move(*serviceSide));
    }

    ConnectedPipe pipe;
    CPacketChannel service{pipe.client};
    CPacketChannel worker{pipe.server, CPacketChannel::End::Worker};
};

Packet ReceiveFrom(CPacketChannel& channel) {
    Packet packet;
    EXPECT_EQ(channel.Receive(packet, INFINITE), PipeResult::Done);
    return packet;
}

TEST(PacketChannelTest, APayloadOfMiddleSizeCrossesInTheSectionWhenItIsFree) {
    LinkWithSections link;
    const std::string record = NoiseBytes(300'000, 1), next = NoiseBytes(300'000, 2);
    ASSERT_EQ(link.service.Send({.value = 1}, AsBytes(record), INFINITE), ErrorCode::Success);
    // The first is not taken yet: the second goes through the pipe, behind it.
    ASSERT_EQ(link.service.Send({.value = 2}, AsBytes(next), INFINITE), ErrorCode::Success);
    for (const auto& [value, payload, inSection] : {std::tuple{1, &record, true}, {2, &next, false}}) {
        const Packet packet = ReceiveFrom(link.worker);
        EXPECT_EQ(packet.header.value, value);
        EXPECT_EQ(packet.header.data == kPayloadInSection, inSection) << value;
        EXPECT_TRUE(AsText(packet.payload) == *payload) << value;
    }

    for (const auto& [size, inSection] : {std::pair{size_t{300'000}, true},
                                          {kPayloadSectionSize, true},
                                          {kLeastSectionPayload - 1, false},
                                          {kPayloadSectionSize + 1, false}}) {
        const std::string payload = NoiseBytes(size, 3);
        for (auto [from, to] : {std::pair{&link.service, &link.worker}, {&link.worker, &link.service}}) {
            ASSERT_EQ(from->Send({}, AsBytes(payload), INFINITE), ErrorCode::Success);
            const Packet packet = ReceiveFrom(*to);
            EXPECT_EQ(packet.header.data == kPayloadInSection, inSection) << size;
            EXPECT_TRUE(AsText(packet.payload) == payload) << size;
        }
    }
}

TEST(PacketChannelTest, APayloadInASectionThatIsNotThereEndsTheLink) {
    for (const bool withSections : {false, true}) {
        LinkWithSections link;
        CPacketChannel bare(link.pipe.server);
        CPacketChannel& receiver = withSections ? link.worker : bare;
        const uint32_t size = withSections ? kPayloadSectionSize + 1 : 100'000;
        link.pipe.client.Write(BytesOf(TaskPackageHeader{.size = size, .data = kPayloadInSection}), INFINITE);
        Packet packet;
        EXPECT_EQ(receiver.Receive(packet, INFINITE), PipeResult::Failed) << withSections;
    }
}

TEST(PacketChannelTest, PacketsOfSeveralThreadsDoNotInterleave) {
    constexpr int kPacketsEach = 5;
    const std::string payloads[] = {NoiseBytes(300'000, 1), NoiseBytes(200'001, 2), ""};
    ConnectedPipe pipe;
    CPacketChannel sender(pipe.client);
    std::vector<std::jthread> threads;
    for (int32_t i = 0; i < std::ssize(payloads); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < kPacketsEach; ++n)
                sender.Send({.value = i}, AsBytes(payloads[i]), INFINITE);
        });
    }

    CPacketChannel receiver(pipe.server);
    for (size_t n = 0; n < kPacketsEach * std::size(payloads); ++n) {
        Packet packet;
        ASSERT_EQ(receiver.Receive(packet, INFINITE), PipeResult::Done);
        ASSERT_LT(static_cast<size_t>(packet.header.value), std::size(payloads));
        EXPECT_TRUE(AsText(packet.payload) == payloads[packet.header.value]);
    }
}

TEST(TaskListTest, KnowsATaskByItsOperationAndSequenceTogether) {
    CTaskList list;
    const auto first = list.Add({.task = MemberId::EnableSource, .sequence = 1});
    const auto second = list.Add({.task = MemberId::EnableSource, .sequence = 2});
    EXPECT_FALSE(list.Add({.task = MemberId::EnableSource, .sequence = 2}));
    EXPECT_FALSE(list.Find({.task = MemberId::OpenSource, .sequence = 1}));
    EXPECT_EQ(list.Find({.task = MemberId::EnableSource, .sequence = 1}), first);
    EXPECT_EQ(list.FindLast(IsTransferTask), second);
    list.Remove(second);
    EXPECT_EQ(list.FindLast(IsTransferTask), first);
}

TEST(TaskListTest, PacketsThatCameBeforeAnErrorAreStillTakenInOrder) {
    CTaskList list;
    const auto task = list.Add({.sequence = 1});
    task->Deliver({{.value = 1}, GlobalBlock::Allocate(40'000'000)});
    task->Deliver({{.value = 2}});
    EXPECT_FALSE(task->WaitForRoom(0));

    list.Close(ErrorCode::Timeout);
    EXPECT_FALSE(task->Deliver({{.value = 3}}));
    EXPECT_EQ(+task->Await(INFINITE)->header.value, 1);
    EXPECT_EQ(+task->Await(INFINITE)->header.value, 2);
    EXPECT_FALSE(task->Await(INFINITE));
    EXPECT_EQ(list.Add({.sequence = 2})->GetErrorCode(), ErrorCode::Timeout);
}

// What the worker sent before it could hear of a cancel is its own: a scan that had ended whole stays whole, however
// late its end is taken, and an end that came after the cancel is the cancel's.
TEST(TaskListTest, ACancelCountsForWhatTheWorkerSentAfterIt) {
    const struct {
        const char* name;
        int sentBeforeCancel;
        int sentAfterCancel;
        bool endsOnItsLastPacket;  // or on the error, where the pipe closed before the end came
        bool cancelled;
    } cases[] = {
        {"the end came before the cancel", 2, 0, true, false},
        {"the end came after the cancel", 1, 1, true, true},
        {"no end came", 1, 0, false, true},
        {"nothing came", 0, 0, false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CTaskList list;
        const auto task = list.Add({.task = MemberId::EnableSource, .sequence = 1});
        int sent = 0;
        for (; sent < test.sentBeforeCancel; ++sent)
            task->Deliver({{.value = sent}});
        EXPECT_TRUE(task->Cancel(INFINITE));
        for (; sent < test.sentBeforeCancel + test.sentAfterCancel; ++sent)
            task->Deliver({{.value = sent}});
        list.Close(ErrorCode::Timeout);

        for (int taken = 0; taken < sent; ++taken)
            EXPECT_EQ(+task->Await(INFINITE)->header.value, taken);
        if (!test.endsOnItsLastPacket) {
            EXPECT_FALSE(task->Await(INFINITE));
        }
        EXPECT_EQ(task->Conclude(), test.cancelled);
        EXPECT_FALSE(task->Cancel(INFINITE));
    }
}

}  // namespace
