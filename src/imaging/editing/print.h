// Prints the images of a list, one on each sheet. The job runs on the calling thread, whose messages it dispatches
// while the "Cancel Printing" dialog is up.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/editing/printer.h"

class CMultiImageTWAIN;

class CPrint {
public:
    // `module` holds the dialog's resource. Without `showDialog` the default printer is used and no window appears.
    CPrint(CMultiImageTWAIN& owner, HINSTANCE module, bool showDialog)
        : m_owner(owner), m_module(module), m_showDialog(showDialog) {}
    virtual ~CPrint() = default;

    // Pages count images from 1; the user may change the range and the copies. An image that cannot be read is
    // skipped. False without images, without a printer, or when the printer fails; a job that the user cancels while
    // it prints is not a failure.
    bool Print(HWND parent, uint16_t fromPage, uint16_t toPage, uint16_t copies);

protected:
    // Asks the common print dialog, and updates the request with what was chosen. Null when no printer was.
    virtual std::unique_ptr<Printer> ChoosePrinter(HWND parent, int imageCount, PrintRequest& request);

private:
    bool PrintSheets(Printer& printer, const PrintRequest& request, int imageCount);

    CMultiImageTWAIN& m_owner;
    HINSTANCE m_module;
    bool m_showDialog;
};
