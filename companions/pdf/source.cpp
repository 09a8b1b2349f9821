#include "pdf/source.h"

#include <cstdlib>
#include <set>
#include <vector>

#include <corvantis/pdf.h>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>
#include <qpdf/QUtil.hh>

#include "pdf/streams.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

constexpr size_t kMaxDepth = 500;

// Reads bytes where they lie; BufferInputSource alone does not keep the Buffer that describes them.
class BorrowedInput : private Buffer, public BufferInputSource {
public:
    BorrowedInput(const void* bytes, size_t size)
        : Buffer(static_cast<unsigned char*>(const_cast<void*>(bytes)), size), BufferInputSource("memory", this) {}
};

// Walks depth first, as qpdf will, but on the heap.
template <class Children>
void CheckDepth(QPDFObjectHandle root, Children children) {
    std::set<QPDFObjGen> seen;
    std::vector<std::pair<QPDFObjectHandle, size_t>> pending = {{root, 0}};
    while (!pending.empty()) {
        auto [object, depth] = std::move(pending.back());
        pending.pop_back();
        if (object.isIndirect() && !seen.insert(object.getObjGen()).second) continue;
        if (depth > kMaxDepth) throw ModuleError(PDFCORE_TOO_LARGE, "the document is nested too deeply");
        std::vector<QPDFObjectHandle> next = children(object, depth);
        for (auto child = next.rbegin(); child != next.rend(); ++child) {
            pending.emplace_back(*child, depth + 1);
        }
    }
}

bool IsDynamicForm(QPDF& document) {
    QPDFObjectHandle needsRendering = Entry(document.getRoot(), "/NeedsRendering");
    return needsRendering.isBool() && needsRendering.getBoolValue() &&
           !Entry(Entry(document.getRoot(), "/AcroForm"), "/XFA").isNull();
}

// Null when the password is wrong.
std::unique_ptr<QPDF> TryPassword(const std::shared_ptr<InputSource>& input, const std::string& password) {
    auto document = std::make_unique<QPDF>();
    document->setSuppressWarnings(true);
    document->setImmediateCopyFrom(true);  // what is copied from it must outlive the caller's bytes
    try {
        input->rewind();
        document->processInputSource(input, password.c_str());
    } catch (const QPDFExc& error) {
        if (error.getErrorCode() == qpdf_e_password) return nullptr;
        throw;
    }
    return document;
}

// qpdf, like a viewer, takes a node with /Kids for a node of the tree. It gives up on meeting such a node a second
// time, so each is kept only where it is met first, and a loop back to a node above is cut. True when anything was cut
// or a page is a direct object.
bool RepairPageTree(QPDFObjectHandle root) {
    bool repaired = false;
    std::set<QPDFObjGen> visited;
    if (root.isIndirect()) visited.insert(root.getObjGen());
    std::vector<QPDFObjectHandle> pending = {root};
    while (!pending.empty()) {
        QPDFObjectHandle kids = Entry(pending.back(), "/Kids");
        pending.pop_back();
        for (int i = 0; kids.isArray() && i < kids.getArrayNItems();) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!Entry(kid, "/Kids").isNull()) {
                if (kid.isIndirect() && !visited.insert(kid.getObjGen()).second) {
                    kids.eraseItem(i);
                    repaired = true;
                    continue;
                }
                pending.push_back(kid);
            } else if (kid.isDictionary()) {
                repaired |= !kid.isIndirect();
            }
            ++i;
        }
    }
    return repaired;
}

bool CheckPages(QPDF& document) {
    if (IsDynamicForm(document)) throw ModuleError(PDFCORE_XFA_FORM, "the document is an XFA form");
    const QPDFObjectHandle root = Entry(document.getRoot(), "/Pages");
    CheckDepth(root, [](QPDFObjectHandle node, size_t) { return Items(Entry(node, "/Kids")); });
    const bool repaired = RepairPageTree(root);
    if (document.getAllPages().empty()) throw ModuleError(PDFCORE_DAMAGED, "the document has no pages");
    return repaired;
}

}  // namespace

std::shared_ptr<InputSource> OpenInput(const void* source, uint32_t size) {
    return OpenerOf(source, size)();
}

InputOpener OpenerOf(const void* source, uint32_t size) {
    if (size != 0) return [source, size] { return std::make_shared<BorrowedInput>(source, size); };
    return [path = std::string(static_cast<const char*>(source))]() -> std::shared_ptr<InputSource> {
        try {
            return std::make_shared<FileInputSource>(path.c_str());
        } catch (const QPDFSystemError& error) {
            throw ModuleError(PDFCORE_FILE_ERROR, error.what(), _doserrno);
        }
    };
}

OpenedDocument OpenDocument(const std::shared_ptr<InputSource>& input, const std::vector<std::string>& passwords) {
    for (const std::string& utf8 : passwords) {
        // Before AES-256, passwords were in a one-byte encoding.
        for (const std::string& password : std::set{utf8, QUtil::utf8_to_pdf_doc(utf8)}) {
            if (std::unique_ptr<QPDF> document = TryPassword(input, password)) {
                const bool repaired = CheckPages(*document);
                return {std::move(document), password, repaired};
            }
        }
    }
    throw ModuleError(PDFCORE_WRONG_PASSWORD, "the document is encrypted");
}

void CheckCopyDepth(QPDFObjectHandle object) {
    CheckDepth(object, [](QPDFObjectHandle parent, size_t depth) {
        std::vector<QPDFObjectHandle> children;
        const bool endsCopy = parent.isPagesObject() || (depth > 0 && parent.isPageObject());
        if (endsCopy) return children;
        if (parent.isArray()) return parent.getArrayAsVector();
        if (parent.isStream()) children.push_back(parent.getDict());
        if (parent.isDictionary()) {
            for (const auto& [key, value] : parent.getDictAsMap()) {
                children.push_back(value);
            }
        }
        return children;
    });
}

}  // namespace pdf
