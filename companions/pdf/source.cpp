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

// Cuts, from `kids` and the /Kids of the nodes below, each node that is met a second time, so that it is kept only
// where it is met first and no loop leads back. `isNode` tells the kids that are nodes. True when anything was cut.
template <class IsNode>
bool CutRepeatedNodes(QPDFObjectHandle kids, std::set<QPDFObjGen>& visited, IsNode isNode) {
    bool cut = false;
    std::vector<QPDFObjectHandle> pending = {std::move(kids)};
    while (!pending.empty()) {
        QPDFObjectHandle array = std::move(pending.back());
        pending.pop_back();
        for (int i = 0; array.isArray() && i < array.getArrayNItems();) {
            QPDFObjectHandle kid = array.getArrayItem(i);
            if (isNode(kid)) {
                if (kid.isIndirect() && !visited.insert(kid.getObjGen()).second) {
                    array.eraseItem(i);
                    cut = true;
                    continue;
                }
                pending.push_back(Entry(kid, "/Kids"));
            }
            ++i;
        }
    }
    return cut;
}

// qpdf, like a viewer, takes a node with /Kids for a node of the tree. It gives up on meeting such a node a second
// time. True when anything was cut or a page is a direct object.
bool RepairPageTree(QPDFObjectHandle root) {
    std::set<QPDFObjGen> visited;
    if (root.isIndirect()) visited.insert(root.getObjGen());
    bool directPage = false;
    const bool cut = CutRepeatedNodes(Entry(root, "/Kids"), visited, [&](QPDFObjectHandle kid) {
        if (!Entry(kid, "/Kids").isNull()) return true;
        directPage |= kid.isDictionary() && !kid.isIndirect();
        return false;
    });
    return cut || directPage;
}

// A viewer makes a field of each path from /Fields to a node, so nodes that are each the kid of two others, level after
// level, are made exponentially many times. qpdf reads each field once, where it is met first, which is what is kept.
bool RepairFieldTree(QPDF& document) {
    std::set<QPDFObjGen> visited;
    const QPDFObjectHandle fields = Entry(Entry(document.getRoot(), "/AcroForm"), "/Fields");
    return CutRepeatedNodes(fields, visited, [](QPDFObjectHandle kid) { return kid.isDictionary(); });
}

// True when a tree was repaired.
bool CheckPages(QPDF& document) {
    if (IsDynamicForm(document)) throw ModuleError(PDFCORE_XFA_FORM, "the document is an XFA form");
    const QPDFObjectHandle root = Entry(document.getRoot(), "/Pages");
    CheckDepth(root, [](QPDFObjectHandle node, size_t) { return Items(Entry(node, "/Kids")); });
    const bool pagesRepaired = RepairPageTree(root);
    if (document.getAllPages().empty()) throw ModuleError(PDFCORE_DAMAGED, "the document has no pages");
    const bool fieldsRepaired = RepairFieldTree(document);
    return pagesRepaired || fieldsRepaired;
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
