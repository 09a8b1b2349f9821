/*
 * Tests cutting to the Windows clipboard and loading from it. Images go out through the operations
 * and come back by LoadDibFromClipboard, while two helpers fill the clipboard with bitmaps, file
 * lists and text as another program would. A subclass with a scripted worker shows what a cut does
 * when the copy fails or the list changes meanwhile. The clipboard is shared by the whole desktop
 * session, so another program that uses it can disturb these tests.
 */
#include "foundation/win32.h"

#include <shlobj.h>

#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "operations_fixture.h"
#include "support/temp_folder.h"

namespace {

// As another program would.
void PutOnClipboard(UINT format, ByteView bytes) {
    // SetClipboardData needs a movable block. Once it succeeds the system owns the block, so it is
    // not freed here.
    const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::ranges::copy(bytes, static_cast<uint8_t*>(::GlobalLock(block)));
    ::GlobalUnlock(block);
    // A window is needed: if the clipboard is opened without one, EmptyClipboard leaves it without
    // an owner and SetClipboardData fails.
    ASSERT_TRUE(::OpenClipboard(::GetDesktopWindow()));
    EXPECT_TRUE(::EmptyClipboard() && ::SetClipboardData(format, block));
    ::CloseClipboard();
}

void PutFilesOnClipboard(const std::vector<std::string>& paths) {
    std::wstring names;
    for (const std::string& path : paths) {
        names += Utf8ToWString(path) + L'\0';
    }
    std::string list(AsText(BytesOf(DROPFILES{.pFiles = sizeof(DROPFILES), .fWide = true})));
    // A file list ends with an extra null after the last path's own. The added 1 takes it from the
    // terminator of c_str(): "a" and "b" make 4 characters, and 5 are copied.
    list.append(reinterpret_cast<const char*>(names.c_str()), (names.size() + 1) * sizeof(wchar_t));
    PutOnClipboard(CF_HDROP, AsBytes(list));
}

TEST(OperationsClipboard, WhatIsCutComesBackTheSame) {
    TestOperations operations;
    const GlobalBlock page = MakeNoiseDib(21, 9);
    operations.Add(page.Clone());

    ASSERT_TRUE(operations.CutToClipboard(0));
    EXPECT_EQ(operations.GetImageCount(), 0);
    ASSERT_TRUE(operations.LoadDibFromClipboard());
    EXPECT_TRUE(SameDib(operations.Image(0), page));

    // The frame is left, top, right, bottom, so it is 8 - 3 = 5 wide and 4 - 1 = 3 high. The cut
    // area turns white in the image, and the image itself stays.
    ASSERT_TRUE(operations.CutFrameToClipboard(0, {3, 1, 8, 4}));
    ASSERT_TRUE(operations.LoadDibFromClipboard());
    const auto frameAt = [&](int x, int y) { return PixelAt(ViewOf(page), x + 3, y + 1); };
    EXPECT_TRUE(SamePicture(operations.Image(1), MakeColorDib(5, 3, frameAt)));
    EXPECT_EQ(PixelAt(ViewOf(operations.Image(0)), 3, 1), kWhite);
}

// Stands in for the worker process: HasWorker sends the copy to DoOperationInNewProcessEx, where
// work decides the outcome. True gives an empty but valid result, false gives no block at all. Set
// work before the first operation, as calling an empty std::function throws.
class OperationsWithWorker : public TestOperations {
public:
    std::function<bool()> work;

private:
    bool HasWorker() const override { return true; }

    GlobalBlock DoOperationInNewProcessEx(MemberId, GlobalBlock) override {
        return work() ? CImageOperator().SaveOperationResult({}, /*sequence=*/1) : GlobalBlock();
    }
};

TEST(OperationsClipboard, NothingIsCutThatTheWorkerDidNotCopy) {
    OperationsWithWorker operations;
    operations.Add(MakeNoiseDib(21, 9));
    operations.work = [&] { return operations.Fail(ErrorCode::Timeout); };

    EXPECT_TRUE(operations.FailedWith(operations.CutToClipboard(0), ErrorCode::Timeout));
    EXPECT_TRUE(operations.FailedWith(operations.CutFrameToClipboard(0, {3, 1, 8, 4}), ErrorCode::Timeout));
    EXPECT_TRUE(SameDib(operations.Image(0), MakeNoiseDib(21, 9)));
}

TEST(OperationsClipboard, ACutRemovesTheImageThatWasCopiedEvenIfItHasMoved) {
    OperationsWithWorker operations;
    operations.Add(MakeSolidDib(4, 4, kBlack));
    operations.Add(MakeSolidDib(4, 4, kWhite));
    // The images swap places during the copy, so the black one that was copied is now at 1.
    // Removing by index would take the white one.
    operations.work = [&] { return operations.SwitchImage(0, 1); };

    ASSERT_TRUE(operations.CutToClipboard(0));
    EXPECT_TRUE(SameDib(operations.Image(0), MakeSolidDib(4, 4, kWhite)));
}

TEST(OperationsClipboard, ABitmapThatAnnouncesMoreThanItHoldsIsRefused) {
    TestOperations operations;
    // The block holds 16 x 8 pixels. Nine rows are one too many in either direction, and
    // 0x40000000 x 4 is 2^32, which becomes 0 in 32-bit arithmetic and would pass a careless size
    // check.
    const std::pair<LONG, LONG> sizes[] = {{16, 9}, {16, -9}, {0x40000000, 4}};
    for (const auto& [width, height] : sizes) {
        GlobalBlock dib = MakeNoiseDib(16, 8);
        auto* const header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        header->biWidth = width;
        header->biHeight = height;
        PutOnClipboard(CF_DIB, dib);
        EXPECT_TRUE(operations.FailedWith(operations.LoadDibFromClipboard(), ErrorCode::BmpFormatError)) << height;
    }
    EXPECT_EQ(operations.GetImageCount(), 0);
}

TEST(OperationsClipboard, ListedAndNamedFilesAreLoadedWithoutADialog) {
    const TempFolder folder;
    TestOperations operations;
    operations.Add(MakeNoiseDib(21, 9));
    const GlobalBlock png = operations.SaveAsPNGToMemory(0);
    const std::string plainPath = folder.Write("page.png", AsText(png));
    operations.ChangeSettings([](SOperatorSettings& settings) { settings.showFileDialog = true; });

    // The text file is skipped without an error, so two images join the one already there. The
    // third name checks that paths outside the ANSI code page survive.
    PutFilesOnClipboard({plainPath, folder.Write("notes.txt", ""), folder.Write("页.png", AsText(png))});
    EXPECT_TRUE(operations.LoadDibFromClipboard());
    EXPECT_EQ(operations.GetErrorCode(), ErrorCode::Success);
    EXPECT_EQ(operations.GetImageCount(), 3);

    PutOnClipboard(CF_TEXT, AsBytes(plainPath + '\0'));
    EXPECT_TRUE(operations.LoadDibFromClipboard());
    EXPECT_TRUE(SamePicture(operations.Image(3), operations.Image(0)));

    // Text is taken as a file name, so ordinary words fail because of their extension.
    PutOnClipboard(CF_TEXT, AsBytes("words without an end"));
    EXPECT_TRUE(operations.FailedWith(operations.LoadDibFromClipboard(), ErrorCode::UnrecognizedExtension));
}

}  // namespace
