/*
 * Loads the built library and uses it as a host would, through its exported functions alone. One
 * test walks through the whole life of the service: start, commands from a page, images in and
 * out, stop and destroy. The steps build on each other, since the client with id 7 exists only
 * after its first command and the image requests need the images set before them.
 */
#include <corvantis/host.h>

#include "support/test_dib.h"
#include "test_service.h"

namespace {

// Takes the function's type from its declaration and its export name from the same word, so the
// two cannot drift apart.
#define EXPORTED(name) GetModuleEntry<decltype(&name)>(library, #name)

// A copy of the library in the home, which it takes for its own. It is never unloaded, as in a host.
HMODULE LoadLibraryIn(const ServiceHome& home) {
    home.Install("CorvantisCtrlx64.dll");
    home.Install("QVCodecx64.dll");
    return ::LoadLibraryW(ToWidePath(home.Path("CorvantisCtrlx64.dll")).c_str());
}

std::string BmpFileOf(const GlobalBlock& dib) {
    // The offset, 14 + 40 = 54, leaves no room for a colour table, so this suits only bitmaps
    // without one, such as the 24-bit picture below.
    const BITMAPFILEHEADER header{.bfType = 0x4D42,
                                  .bfSize = static_cast<DWORD>(sizeof header + dib.size()),
                                  .bfOffBits = sizeof header + sizeof(BITMAPINFOHEADER)};
    return std::string(AsText(BytesOf(header))) + std::string(AsText(dib));
}

TEST(Exports, ServeAHostFromStartToEnd) {
    const ServiceHome home;
    const HMODULE library = LoadLibraryIn(home);
    ASSERT_TRUE(library);
    const auto act = [&](int32_t action) { return EXPORTED(DoAction)(action, nullptr, nullptr, 0); };
    Peer page;
    const auto send = [&](const char* text) {
        const HostConnection& from = page.connection;
        return EXPORTED(DistributeCommand)(from.connectionId, from.hostContext, true, text, nullptr, nullptr, 0,
                                           from.browserType, from.send, 0, "", nullptr, nullptr, nullptr);
    };

    char text[32] = {};
    uint32_t port = 0;
    // Without a buffer the call only gives the size needed: 13 characters and the terminator.
    EXPECT_EQ(EXPORTED(GetVersionDesc)(nullptr), 14u);
    EXPECT_EQ(EXPORTED(GetVersionDesc)(text), 14u);
    EXPECT_STREQ(text, "kvtc_19400410");
    EXPORTED(GetPorts)(true, &port);
    EXPECT_EQ(port, 18623u);

    ASSERT_TRUE(act(HostActionStart));
    EXPECT_FALSE(act(1));
    EXPECT_EQ(EXPORTED(GetWaitTimeout)(), 100u);
    // An array is not a command, but it still counts as handled: the page gets an exception as its
    // answer.
    EXPECT_EQ(send("[1,2]"), 1);
    EXPECT_EQ(page.Take()["exception"], -2206);

    const GlobalBlock picture = MakeNoiseDib(9, 5, 24);
    const std::string file = BmpFileOf(picture);
    const auto setImage = [&] { return EXPORTED(SetImage)("7", AsBytes(file).data(), file.size()); };
    EXPECT_EQ(setImage(), 0) << "no such client yet";
    EXPECT_EQ(send(R"({"id":7,"method":"ActiveUI"})"), 1);
    // The wait drops from 100 to 1 once there is a client.
    EXPECT_EQ(EXPORTED(GetWaitTimeout)(), 1u);
    const int32_t first = setImage();
    EXPECT_GT(first, 0) << "the first image of an index-mode client answers its id, never 0";
    EXPECT_GT(setImage(), first);

    HostImageRecord record{};
    uint32_t type = HostImageOriginal;
    // The same two parameters succeed below with the id in front, so their order matters.
    EXPECT_EQ(EXPORTED(GetImage)("/img?index=0&id=7", &record, &type), 0);
    ASSERT_EQ(EXPORTED(GetImage)("kvt://x/img?id=7&index=0", &record, &type), 1);
    // Adopt takes over the memory in the record, which is then released with the block.
    EXPECT_TRUE(SamePicture(GlobalBlock::Adopt(record.data), picture));
    // The type is passed by pointer and may have been changed by the call before, so it is set
    // again.
    type = HostImageOriginal;
    // Two images were set, so 2 is the first index past the end.
    EXPECT_EQ(EXPORTED(GetImage)("/img?id=7&index=2", &record, &type), 0);
    EXPECT_EQ(record.error, -1033);

    EXPECT_TRUE(act(HostActionCollectMemory) && act(HostActionStop));
    EXPECT_EQ(send(R"({"id":7,"method":"ActiveUI"})"), 0) << "nothing is sent any more";
    EXPECT_TRUE(act(HostActionDestroy));
}

}  // namespace
