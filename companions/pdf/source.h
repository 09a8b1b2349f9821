// Opening a PDF that comes from outside. Failures throw ModuleError.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>

namespace pdf {

// The bytes, which are not copied, or the file that they name when `size` is 0.
std::shared_ptr<InputSource> OpenInput(const void* source, uint32_t size);
// Opens the same input again on each call, with a position of its own, so that threads can read it side by side. The
// bytes must outlive it; a file name is copied.
using InputOpener = std::function<std::shared_ptr<InputSource>()>;
InputOpener OpenerOf(const void* source, uint32_t size);

struct OpenedDocument {
    std::unique_ptr<QPDF> document;  // has at least one page
    std::string password;            // that opened it, in the document's own encoding
    // The page tree looped, shared a node, or held pages that are no indirect objects, or the tree of form fields
    // looped or shared a node. qpdf reads each page and field once, but another reader of the file may refuse it, see
    // other pages, or make a field of each path to it.
    bool repaired = false;
};

// Tries the UTF-8 passwords in turn.
OpenedDocument OpenDocument(const std::shared_ptr<InputSource>& input, const std::vector<std::string>& passwords);

// qpdf follows references by recursion. Throws when copying the object would lead it deeper than a stack allows.
void CheckCopyDepth(QPDFObjectHandle object);

}  // namespace pdf
