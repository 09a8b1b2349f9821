/*
 * Prints the images of a list as one document, with a chosen printer and an optional dialog for
 * cancelling. Print obtains the printer, starts the document, runs the sheets and then ends or
 * aborts the job. While the dialog is up, GDI calls the abort procedure, which dispatches waiting
 * messages so that the button can work. The button sets a flag that the abort procedure, the sheet
 * loop and the return values all read. Flag and dialog handle belong to the thread, so one thread
 * can run one job at a time.
 */
#include "imaging/editing/print.h"

#include <commdlg.h>

#include <algorithm>

#include "foundation/scope_exit.h"
#include "imagestore/image_list.h"
#include "imaging/dib.h"
#include "imaging/editing/print_dialog.h"

namespace {

constexpr wchar_t kDocumentName[] = L"Print image";

// GDI hands the abort procedure no context of ours, but calls it on the printing thread.
thread_local bool t_aborted = false;
thread_local HWND t_abortDialog = nullptr;

void CloseAbortDialog() {
    // The handle is cleared before the window is destroyed, so repeated calls do nothing. That
    // matters because the button, the end of the sheets and the scope exit in Print may all come
    // here for one job.
    if (t_abortDialog) ::DestroyWindow(std::exchange(t_abortDialog, nullptr));
}

INT_PTR CALLBACK PrintAbortDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    // With Close greyed out, a command message is what ends the dialog early.
    case WM_INITDIALOG: ::EnableMenuItem(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_GRAYED); return TRUE;
    case WM_COMMAND:
        // The handler does not look at which command came, so Escape, which IsDialogMessageW turns
        // into a command, cancels too.
        t_aborted = true;
        CloseAbortDialog();
        return TRUE;
    default: return FALSE;
    }
}

BOOL CALLBACK PrintAbortProc(HDC, int) {
    MSG message;
    // This empties the queue without waiting for more, and stops at once when a dispatched message
    // has set the flag.
    while (!t_aborted && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // A modeless dialog gets its keyboard handling only through this call. The handle is null
        // if the dialog could not be created.
        if (t_abortDialog && ::IsDialogMessageW(t_abortDialog, &message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // FALSE tells GDI to cancel the job.
    return !t_aborted;
}

// Changes nothing; but with a hook Windows shows the classic dialog.
UINT_PTR CALLBACK PrintDialogHook(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

}  // namespace

bool CPrint::Print(HWND parent, uint16_t fromPage, uint16_t toPage, uint16_t copies) {
    const int imageCount = m_owner.GetImageCount();
    if (imageCount == 0) return false;
    PrintRequest request{fromPage, toPage, copies};
    const std::unique_ptr<Printer> printer = ChoosePrinter(parent, imageCount, request);
    if (!printer) return false;

    // The flag outlives a job, so one cancelled earlier on this thread would otherwise stop this
    // one at its first sheet.
    t_aborted = false;
    // Covers the early returns; on the normal way the dialog is already gone by then.
    const ScopeExit closeDialog(CloseAbortDialog);
    if (m_showDialog) {
        t_abortDialog =
            ::CreateDialogParamW(m_module, MAKEINTRESOURCEW(IDD_CANCEL_PRINTING), parent, PrintAbortDialogProc, 0);
        ::SetAbortProc(printer->Dc(), PrintAbortProc);
    }

    // Once the user has cancelled, GDI fails the remaining calls.
    if (!printer->StartDocument(kDocumentName)) return t_aborted;
    if (!PrintSheets(*printer, request, imageCount)) {
        printer->AbortDocument();
        return t_aborted;
    }
    CloseAbortDialog();
    // PrintSheets also returns true when it stopped because of a cancel, so the flag counts here
    // as well.
    return printer->EndDocument() || t_aborted;
}

std::unique_ptr<Printer> CPrint::ChoosePrinter(HWND parent, int imageCount, PrintRequest& request) {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = parent;
    dialog.Flags = PD_ENABLEPRINTHOOK | PD_RETURNDC | PD_NOSELECTION | PD_PAGENUMS;
    // This flag returns the default printer without a dialog, and requires both device handles to
    // be null, as the zeroed structure has them.
    if (!m_showDialog) dialog.Flags |= PD_RETURNDEFAULT;
    dialog.nFromPage = request.fromPage;
    dialog.nToPage = request.toPage;
    dialog.nMinPage = 1;
    dialog.nMaxPage = static_cast<WORD>(imageCount);
    dialog.nCopies = request.copies;
    dialog.lpfnPrintHook = PrintDialogHook;

    const bool chosen = ::PrintDlgW(&dialog);
    // The handles are taken over before the outcome is tested, so they are freed on every path.
    const UniqueResource<HGLOBAL, ::GlobalFree> deviceMode(dialog.hDevMode);
    const UniqueResource<HGLOBAL, ::GlobalFree> deviceNames(dialog.hDevNames);
    UniqueDC dc(dialog.hDC);
    if (!chosen || !dc) return nullptr;

    // On return the flags hold the user's choice, and neither of them means all pages. With 12
    // images that gives 1 to 12, while a range of 3 to 5 is taken from the page fields.
    const bool everyPage = !(dialog.Flags & (PD_PAGENUMS | PD_SELECTION));
    request = everyPage ? PrintRequest{1, dialog.nMaxPage, dialog.nCopies}
                        : PrintRequest{dialog.nFromPage, dialog.nToPage, dialog.nCopies};
    return std::make_unique<Printer>(std::move(dc));
}

bool CPrint::PrintSheets(Printer& printer, const PrintRequest& request, int imageCount) {
    // Pages 2 to 4 become indices 1 up to but not including 4. Page 0 is treated like page 1, and
    // a range that is empty or reversed prints nothing and still succeeds.
    const int first = std::max(request.fromPage - 1, 0);
    const int end = std::min<int>(request.toPage, imageCount);
    // Each copy is a complete run, so two copies of two pages come out as 1, 2, 1, 2.
    for (int copy = 0; copy < request.copies; ++copy) {
        for (int index = first; index < end && !t_aborted; ++index) {
            // The view below points into the reader's image, so the reader lives until the sheet
            // is done.
            const CCachedImageforRead reader(m_owner.GetImage(index));
            const auto image = reader ? DibView::Of(reader.GetImage()) : std::nullopt;
            if (!image || !printer.PrintSheet(*image)) return false;
        }
    }
    return true;
}
