#include "service/authorization_dialog.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system_utils.h"
#include "foundation/text_encoding.h"
#include "service/authorization_texts.h"

namespace {

constexpr WORD kSiteControl = 203;
constexpr WORD kFirstChoiceControl = 1001;  // the radio buttons follow in the order of SiteDecision
constexpr WORD kLastChoiceControl = 1004;
constexpr WORD kPromptControl = 1005;

enum class ControlClass : WORD { Button = 0x80, Edit = 0x81, Static = 0x82 };

// In dialog units.
struct Place {
    WORD x, y, width, height;
};

// An extended dialog template. It is built in memory, in the user's language, so that every module that links this
// layer has the dialog without a resource of its own.
class DialogTemplate {
public:
    DialogTemplate(std::wstring_view title, Place place) {
        constexpr WORD kVersion = 1;
        constexpr WORD kFontPoints = 8;
        constexpr WORD kDefaultCharsetUpright = MAKEWORD(FALSE, DEFAULT_CHARSET);

        Append({kVersion, kOrdinalMark});
        AppendStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT);
        m_countIndex = m_words.size();
        Append({0, place.x, place.y, place.width, place.height, kNone /*menu*/, kNone /*class*/});
        AppendText(title);
        Append({kFontPoints, FW_NORMAL, kDefaultCharsetUpright});
        AppendText(L"MS Shell Dlg");
    }

    void Add(ControlClass controlClass, WORD id, DWORD style, Place place, std::wstring_view text) {
        if (m_words.size() % 2 != 0) m_words.push_back(0);  // controls start on 32-bit boundaries
        AppendStyle(WS_CHILD | WS_VISIBLE | style);
        Append({place.x, place.y, place.width, place.height, id, 0, kOrdinalMark, static_cast<WORD>(controlClass)});
        AppendText(text);
        Append({kNone /*creation data*/});
        ++m_words[m_countIndex];
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    static constexpr WORD kNone = 0;
    static constexpr WORD kOrdinalMark = 0xFFFF;

    void Append(std::initializer_list<WORD> words) {
        for (const WORD word : words) {
            m_words.push_back(word);
        }
    }

    // After a help id and an extended style of 0.
    void AppendStyle(DWORD style) { Append({0, 0, 0, 0, LOWORD(style), HIWORD(style)}); }

    void AppendText(std::wstring_view text) {
        m_words.insert(m_words.end(), text.begin(), text.end());
        m_words.push_back(0);
    }

    std::vector<WORD> m_words;
    size_t m_countIndex = 0;
};

const SAuthorizationTexts::Question& QuestionFor(SiteAccessKind kind, const SAuthorizationTexts& texts) {
    switch (kind) {
    case SiteAccessKind::Scanner: return texts.scanner;
    case SiteAccessKind::Camera: return texts.camera;
    default: return texts.localFile;
    }
}

DialogTemplate LayOutDialog(SiteAccessKind kind, const SAuthorizationTexts& texts) {
    constexpr WORD kChoicePitch = 15;
    const auto& question = QuestionFor(kind, texts);

    DialogTemplate dialog(question.title, {0, 0, 317, 165});
    WORD id = kFirstChoiceControl;
    Place place{18, 37, 156, 10};
    for (const wchar_t* choice : texts.choices) {
        const DWORD groupStart = id == kFirstChoiceControl ? WS_GROUP | WS_TABSTOP : 0;
        dialog.Add(ControlClass::Button, id++, BS_AUTORADIOBUTTON | groupStart, place, choice);
        place.y += kChoicePitch;
    }
    dialog.Add(ControlClass::Button, IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, {205, 144, 50, 14}, texts.ok);
    dialog.Add(ControlClass::Button, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, {260, 144, 50, 14}, texts.cancel);
    dialog.Add(ControlClass::Edit, kSiteControl, ES_MULTILINE | ES_READONLY, {17, 7, 293, 12}, texts.thisPage);
    dialog.Add(ControlClass::Static, kPromptControl, SS_LEFT, {18, 21, 265, 13}, question.prompt);
    return dialog;
}

// Owned by the dialog's window from its creation until the answer.
struct PendingQuestion {
    std::function<void(SiteDecision)> onDecision;
    HWND previousForeground = nullptr;
};

SiteDecision GetChosenDecision(HWND dialog) {
    for (int id = kFirstChoiceControl; id <= kLastChoiceControl; ++id) {
        if (::IsDlgButtonChecked(dialog, id) == BST_CHECKED) {
            return static_cast<SiteDecision>(id - kFirstChoiceControl + 1);
        }
    }
    return SiteDecision::None;
}

// Only the first answer counts.
void Answer(HWND dialog, SiteDecision decision) {
    const std::unique_ptr<PendingQuestion> question(
        reinterpret_cast<PendingQuestion*>(::SetWindowLongPtrW(dialog, DWLP_USER, 0)));
    if (!question) return;
    ::SetForegroundWindow(question->previousForeground);
    question->onDecision(decision);
}

INT_PTR CALLBACK AuthorizationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        Answer(dialog, LOWORD(wParam) == IDOK ? GetChosenDecision(dialog) : SiteDecision::None);
        ::DestroyWindow(dialog);
        return TRUE;
    }
    if (message == WM_DESTROY) Answer(dialog, SiteDecision::None);
    return message == WM_INITDIALOG;  // which puts the focus on the first choice
}

}  // namespace

HWND ShowAuthorizationDialog(HINSTANCE module, std::string_view siteText, SiteAccessKind kind, uint32_t language,
                             std::function<void(SiteDecision)> onDecision) {
    auto question = std::make_unique<PendingQuestion>(std::move(onDecision), ::GetForegroundWindow());
    const DialogTemplate layout = LayOutDialog(kind, GetAuthorizationTexts(language));
    const HWND dialog = ::CreateDialogIndirectParamW(module, layout.get(), nullptr, AuthorizationDialogProc, 0);
    if (!dialog) {
        question->onDecision(SiteDecision::None);
        return nullptr;
    }
    ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(question.release()));

    if (!siteText.empty()) ::SetDlgItemTextW(dialog, kSiteControl, Utf8ToWString(siteText).c_str());
    ::CheckRadioButton(dialog, kFirstChoiceControl, kLastChoiceControl, kFirstChoiceControl);
    CenterWindow(dialog);
    // The first ShowWindow of a process that was started hidden, as a worker is, may take that wish for its own.
    ::SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(dialog);
    return dialog;
}
