// The system's real dialogs, worked by a user who acts whenever the dialog is idle.
#include <commctrl.h>

#include <deque>

#include "foundation/paths.h"
#include "foundation/text_encoding.h"
#include "service_operator.h"
#include "support/window_search.h"

using enum ImageFileType;
using testing::ElementsAre;
using testing::FieldsAre;

namespace {

class Dialogs : public ImageIoTest {
protected:
    // Gives false while the dialog is not ready for it.
    using Step = std::function<bool(HWND dialog)>;

    void TearDown() override {
        ::KillTimer(nullptr, m_timer);
        EXPECT_TRUE(s_steps.empty()) << "the user was not asked";
        s_steps.clear();
    }

    static void UserWill(std::initializer_list<Step> steps) { s_steps.insert(s_steps.end(), steps); }

    static Step Press(int button) {
        return [button](HWND dialog) { return ::PostMessageW(dialog, WM_COMMAND, button, 0); };
    }

    static Step Type(const std::string& text) {
        return
            [text](HWND dialog) { return ::SetWindowTextW(FindControl(dialog, L"Edit"), Utf8ToWString(text).c_str()); };
    }

    // Adds the file at that place of the listing to the selection, or takes it out.
    static Step Toggle(int item) {
        return [item](HWND dialog) {
            const HWND list = FindControl(dialog, WC_LISTVIEWW);
            if (::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) <= item) return false;
            const bool selected = ::SendMessageW(list, LVM_GETITEMSTATE, item, LVIS_SELECTED);
            const LVITEMW change{.state = selected ? 0u : LVIS_SELECTED, .stateMask = LVIS_SELECTED};
            return ::SendMessageW(list, LVM_SETITEMSTATE, item, reinterpret_cast<LPARAM>(&change)) != 0;
        };
    }

private:
    static void CALLBACK OnIdle(HWND, UINT, UINT_PTR, DWORD) {
        const HWND dialog = FindOwnDialog();
        if (dialog && !s_steps.empty() && s_steps.front()(dialog)) s_steps.pop_front();
    }

    static inline std::deque<Step> s_steps;
    const UINT_PTR m_timer = ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, OnIdle);
};

TEST_F(Dialogs, ASaveGoesWhereTheUserSays) {
    AddPages(1);
    const std::string currentFolder = GetCanonicalPath(".");
    m_service.ChangeSettings([](SOperatorSettings& settings) { settings.showFileDialog = true; });
    UserWill({Type(m_folder / "Größe"), Press(IDOK)});

    ASSERT_TRUE(m_service.SaveAsPNGFile(m_folder / "suggested.png", 0));
    EXPECT_THAT(FileNames(), ElementsAre("Größe.png"));
    EXPECT_THAT(m_service.filePaths, ElementsAre(FieldsAre(true, 1, 0, m_folder.Path(), "Größe.png")));
    EXPECT_EQ(GetCanonicalPath("."), currentFolder);

    EXPECT_TRUE(m_service.SaveAsPNGFile({m_folder / "unasked.png", FileDialog::Never}, 0));
}

TEST_F(Dialogs, CancellingIsReportedByCodeAndEvent) {
    AddPages(1);
    UserWill({Press(IDCANCEL)});
    EXPECT_FAILS(m_service.SaveAsTIFFFile({m_folder / "a.tif", FileDialog::Always}, kAllImages),
                 ErrorCode::UserCancelled);
    UserWill({Press(IDCANCEL)});
    EXPECT_FAILS(m_service.LoadImage({"", FileDialog::Always}, Png), ErrorCode::UserCancelled);

    const char* text = "User cancelled the operation.";
    EXPECT_THAT(m_service.filePaths,
                ElementsAre(FieldsAre(true, -1, -1032, text, ""), FieldsAre(false, -1, -1032, text, "")));
    EXPECT_TRUE(FileNames().empty());
}

TEST_F(Dialogs, ABlobIsAlwaysAskedForAndMustBeOfAKnownKind) {
    UserWill({Press(IDOK)});
    ASSERT_TRUE(m_service.SaveBlobToFile(m_folder / "blob", AsBytes("%PDF-1.4")));
    UserWill({Press(IDOK)});
    ASSERT_TRUE(m_service.SaveBlobToFile(m_folder / "notes.TXT", AsBytes("words")));
    EXPECT_EQ(ReadTestFile(m_folder / "blob.pdf"), "%PDF-1.4");
    EXPECT_EQ(ReadTestFile(m_folder / "notes.TXT"), "words");

    EXPECT_FAILS(m_service.SaveBlobToFile(m_folder / "run.exe", AsBytes("MZ")), ErrorCode::SaveFileDenied);
    EXPECT_FAILS(m_service.SaveBlobToFile(m_folder / "a.txt", AsBytes("\xFF\x4F\xFF\x51")), ErrorCode::SaveFileDenied);
}

TEST_F(Dialogs, TypedNamesAreLoadedAndOneBadFileDoesNotStopTheOthers) {
    m_folder.Write("bad.png", "damaged");
    const std::string start = Write("gut.bmp", Bmp);
    UserWill({Type(R"("bad.png" "gut.bmp")"), Press(IDOK)});

    EXPECT_FAILS(m_service.LoadImage({start, FileDialog::Always}, ByExtension), ErrorCode::ImageReadError);
    EXPECT_EQ(m_service.GetImageCount(), 1);
    EXPECT_THAT(m_service.filePaths, ElementsAre(FieldsAre(false, 2, 0, m_folder.Path(), "bad.png"),
                                                 FieldsAre(false, 2, 1, m_folder.Path(), "gut.bmp")));
}

TEST_F(Dialogs, FilesComeInTheOrderOfTheirSelectionWhenThatIsAskedFor) {
    const std::string a = m_folder.Write("a.x", ""), b = m_folder.Write("b.x", ""), c = m_folder.Write("c.x", "");
    const auto choose = [&](bool sorted) {
        m_service.SetIfSortBySelectionOrder(sorted);
        UserWill({Toggle(1), Toggle(2), Toggle(0), Toggle(1), Press(IDOK)});
        return m_service.ShowFileDialog({.filter = "X|*.x", .initialPath = m_folder.Path(), .multiSelect = true});
    };
    EXPECT_EQ(choose(true), (std::vector{c, a}));
    EXPECT_EQ(choose(false), (std::vector{a, c}));
}

TEST_F(Dialogs, APagesFlagsCannotMakeTheSaveDialogCallAHook) {
    constexpr uint32_t kExplorerWithHook = 0x80020;
    UserWill({Type(m_folder / "name"), Press(IDOK)});
    EXPECT_TRUE(m_service.ShowFileDialog({.save = true, .defaultExtension = "dat", .flags = kExplorerWithHook}));
    EXPECT_THAT(m_service.filePaths, ElementsAre(FieldsAre(true, 1, 0, m_folder.Path(), "name.dat")));
}

}  // namespace
