#include "imaging/editing/print.h"

#include "listed_images.h"
#include "support/window_search.h"

namespace {

constexpr Sheet kSheet{40, 60, 600, 600};

// What reaches the spooler: '(' and ')' round a document, '!' for its abortion, and for each sheet '<' and then the
// letter whose code is the grey at its centre.
struct Spool {
    std::string calls;
    size_t failingCall = std::string::npos;
    std::function<void()> onSheetEnd = [] {};

    bool Note(char call) {
        calls += call;
        return calls.size() - 1 != failingCall;
    }
};

// GDI draws the sheets into a bitmap.
class BitmapPrinter : public Printer {
public:
    explicit BitmapPrinter(Spool& spool) : Printer(UniqueDC(::CreateCompatibleDC(nullptr))), m_spool(spool) {}

    bool StartDocument(const wchar_t*) override { return m_spool.Note('('); }
    bool EndDocument() override { return m_spool.Note(')'); }
    void AbortDocument() override { m_spool.Note('!'); }

private:
    Sheet GetSheet() const override { return kSheet; }

    bool StartSheet() override {
        ::PatBlt(Dc(), 0, 0, kSheet.width, kSheet.height, WHITENESS);
        return m_spool.Note('<');
    }

    bool EndSheet() override {
        // 10 x 10 pixels at half the printer's resolution, centred.
        const COLORREF ink = ::GetPixel(Dc(), 10, 20);
        EXPECT_EQ(::GetPixel(Dc(), 29, 39), ink);
        EXPECT_EQ(::GetPixel(Dc(), 9, 20), RGB(255, 255, 255));
        EXPECT_EQ(::GetPixel(Dc(), 29, 40), RGB(255, 255, 255));
        m_spool.onSheetEnd();
        return m_spool.Note(static_cast<char>(GetRValue(ink)));
    }

    Spool& m_spool;
    UniqueGdiObject<HBITMAP> m_paper{::CreateBitmap(kSheet.width, kSheet.height, 1, 32, nullptr)};
    SelectedObject m_selectedPaper{Dc(), m_paper.get()};
};

class SpooledPrint : public CPrint {
public:
    SpooledPrint(CMultiImageTWAIN& list, bool showDialog) : CPrint(list, ::GetModuleHandleW(nullptr), showDialog) {}

    Spool spool;

private:
    std::unique_ptr<Printer> ChoosePrinter(HWND, int, PrintRequest&) override {
        return std::make_unique<BitmapPrinter>(spool);
    }
};

class Printing : public testing::Test {
protected:
    Printing() {
        m_list.Add(MakeSolidDib(10, 10, RgbQuad::Gray('a')));
        m_list.Add(MakeIndexedDib(10, 10, 8, [](int, int) { return 'b'; }));
        m_list.Add(MakeSolidDib(10, 10, RgbQuad::Gray('c')));
    }

    ListedImages m_list;
};

TEST(PrintLayout, CentresAndShrinksButNeverEnlarges) {
    struct Case {
        DibFormat image;
        SheetPlacement expected;
    };
    const Case cases[] = {
        {{2480, 3508, 1, 11811, 11811}, {0, 5, 4800, 6789}},  {{100, 100, 1, 3780, 3780}, {2087, 3087, 625, 625}},
        {{100, 100, 1, 0, 19}, {2087, 3087, 625, 625}},       {{100, 6800, 1, 11811, 11811}, {2350, 0, 100, 6800}},
        {{100, 100, 1, 11811, 5906}, {2300, 3200, 200, 400}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOnSheet(AllocateDib(c.image).view.Header(), {4800, 6800, 600, 600}), c.expected) << &c - cases;
    }
}

TEST_F(Printing, CopiesOfTheRangeComeOutCollated) {
    const std::pair<PrintRequest, const char*> cases[] = {
        {{1, 3, 2}, "(<a<b<c<a<b<c)"}, {{2, 9, 1}, "(<b<c)"}, {{0, 1, 1}, "(<a)"}, {{3, 2, 1}, "()"}};
    for (const auto& [request, calls] : cases) {
        SpooledPrint print(m_list, false);
        EXPECT_TRUE(print.Print(nullptr, request.fromPage, request.toPage, request.copies));
        EXPECT_EQ(print.spool.calls, calls);
    }
    m_list.RemoveAllImages();
    EXPECT_FALSE(SpooledPrint(m_list, false).Print(nullptr, 1, 1, 1));
}

TEST_F(Printing, AnyFailureOfTheSpoolerFailsTheJob) {
    const char* const expectedCalls[] = {"(", "(<!", "(<a!", "(<a)"};
    for (size_t failing = 0; failing < std::size(expectedCalls); ++failing) {
        SpooledPrint print(m_list, false);
        print.spool.failingCall = failing;
        EXPECT_FALSE(print.Print(nullptr, 1, 1, 1));
        EXPECT_EQ(print.spool.calls, expectedCalls[failing]);
    }
}

TEST_F(Printing, APageThatCannotBeHadFailsTheJob) {
    SpooledPrint print(m_list, false);
    print.spool.onSheetEnd = [&] { m_list.RemoveAllImages(); };
    EXPECT_FALSE(print.Print(nullptr, 1, 3, 1));
    EXPECT_EQ(print.spool.calls, "(<a!");
}

TEST_F(Printing, CancelEndsTheJobAfterTheCurrentSheet) {
    SpooledPrint cancelled(m_list, true);
    cancelled.spool.onSheetEnd = [] {
        wchar_t title[MAX_PATH] = {};
        ::GetWindowTextW(FindOwnDialog(), title, MAX_PATH);
        ASSERT_STREQ(title, L"Cancel Printing");
        ::SendMessageW(FindOwnDialog(), WM_COMMAND, IDCANCEL, 0);
    };
    EXPECT_TRUE(cancelled.Print(nullptr, 1, 3, 2));
    EXPECT_EQ(cancelled.spool.calls, "(<a)");

    SpooledPrint next(m_list, true);
    EXPECT_TRUE(next.Print(nullptr, 1, 2, 1));
    EXPECT_EQ(next.spool.calls, "(<a<b)");
    EXPECT_EQ(FindOwnDialog(), nullptr);
}

}  // namespace
