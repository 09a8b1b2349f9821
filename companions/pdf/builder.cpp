#include "pdf/builder.h"

#include <algorithm>
#include <map>
#include <set>

#include <corvantis/pdf.h>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDFWriter.hh>

#include "imaging/natural_size.h"
#include "pdf/image_encoding.h"
#include "pdf/metadata.h"
#include "pdf/source.h"
#include "pdf/streams.h"
#include "raster/barrier.h"

namespace pdf {
namespace {

using Object = QPDFObjectHandle;

constexpr int32_t kAtTheEnd = -1;
constexpr size_t kPieceSize = 64 << 10;

enum Permission : uint32_t {
    kPrint = 1 << 2,
    kModify = 1 << 3,
    kExtract = 1 << 4,
    kAnnotate = 1 << 5,
    kFillForms = 1 << 8,
    kAccessibility = 1 << 9,
    kAssemble = 1 << 10,
    kPrintSharply = 1 << 11,
};

void Encrypt(QPDFWriter& writer, const Encryption& encryption) {
    const auto may = [&](Permission permission) { return (encryption.permissions & permission) != 0; };
    const qpdf_r3_print_e printing = may(kPrintSharply) ? qpdf_r3p_full : qpdf_r3p_low;
    writer.setR6EncryptionParameters(encryption.userPassword.c_str(), encryption.ownerPassword.c_str(),
                                     may(kAccessibility), may(kExtract), may(kAssemble), may(kAnnotate),
                                     may(kFillForms), may(kModify), may(kPrint) ? printing : qpdf_r3p_none,
                                     /*encrypt_metadata_aes=*/true);
}

bool IsGeneralFilter(Object filter) {
    static const std::set<std::string> kNames = {"/FlateDecode",     "/Fl",  "/LZWDecode",      "/LZW",
                                                 "/ASCII85Decode",   "/A85", "/ASCIIHexDecode", "/AHx",
                                                 "/RunLengthDecode", "/RL"};
    return filter.isName() && kNames.contains(filter.getName());
}

// qpdf decodes and recompresses every stream whose filters are general but not Flate alone, and gives up on the whole
// document at one that it cannot decode. Such a stream is written as it is stored: a viewer shows what is left of it.
void KeepUndecodableStreams(QPDF& document) {
    for (Object stream : document.getAllObjects()) {
        if (!stream.isStream() || !stream.getFilterOnWrite()) continue;
        Object filter = stream.getDict().getKey("/Filter");
        const bool flateAlone = filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/Fl");
        const std::vector<Object> filters = Items(filter);
        if (filters.empty() || flateAlone || !std::ranges::all_of(filters, IsGeneralFilter)) continue;

        Pl_Discard discard;
        bool decoded = false;
        try {
            decoded = stream.pipeStreamData(&discard, 0, qpdf_dl_generalized, /*suppress_warnings=*/true);
        } catch (const std::exception&) {
        }
        if (!decoded) stream.setFilterOnWrite(false);
    }
}

}  // namespace

// Copies pages of one source, with the form fields and the layers that they use.
class Builder::Import {
public:
    template <class Index>
    Import(Builder& builder, QPDF& source, std::span<const Index> pages) : m_builder(builder), m_source(source) {
        source.pushInheritedAttributesToPage();
        // Pages often share their resources, and what belongs to a page that is left out must not travel along.
        const std::set<Index> chosen(pages.begin(), pages.end());
        const bool leavesPagesOut = chosen.size() < source.getAllPages().size();
        for (const Index index : chosen) {
            Page page = PageAt(source, index);
            CheckCopyDepth(page.getObjectHandle());
            if (leavesPagesOut) page.removeUnreferencedResources();
        }

        if (Object form = Entry(source.getRoot(), "/AcroForm"); form.isDictionary()) {
            CheckCopyDepth(form);
            m_sourceForm.emplace(source);
            if (!builder.m_form) builder.m_form.emplace(builder.m_document);
            m_needsAppearances = SettleAppearances();
        }
        CopyLayers();
        builder.m_version.updateIfGreater(source.getVersionAsPDFVersion());
    }

    void InsertPage(int32_t position, int64_t index) {
        const Object original = PageAt(m_source, index).getObjectHandle();
        Page copy = m_builder.Insert(position, original);
        if (!m_sourceForm) return;
        m_builder.m_form->fixCopiedAnnotations(copy.getObjectHandle(), original, *m_sourceForm);
        KeepOwnAppearances(original, copy.getObjectHandle());
        m_builder.m_form->setNeedAppearances(m_needsAppearances);  // which the copy takes from its source
    }

private:
    // qpdf renames the resources of copied appearance streams whose names the document's default resources have, and
    // where a name is renamed twice over (/F1 to /F1_1, which is taken, to /F1_1_1) it renames the resource twice but
    // the stream's text once. The resources of an appearance stream are its own and clash with nothing, so a stream
    // that has them is copied as it was.
    void KeepOwnAppearances(Object original, Object copy) {
        const std::vector<Object> originals = Annotations(Page(original));
        const std::vector<Object> copies = Annotations(Page(copy));
        if (originals.size() != copies.size()) return;
        for (size_t i = 0; i < copies.size(); ++i) {
            Object ours = Entry(copies[i], "/AP");
            Object theirs = Entry(originals[i], "/AP");
            if (!ours.isDictionary() || !theirs.isDictionary()) continue;
            for (const char* kind : {"/N", "/R", "/D"}) {
                Object states = Entry(ours, kind);
                Object sourceStates = Entry(theirs, kind);
                if (states.isStream()) {
                    ours.replaceKey(kind, AsItWas(sourceStates, states));
                } else if (states.isDictionary() && sourceStates.isDictionary()) {
                    for (const auto& [state, stream] : states.getDictAsMap()) {
                        states.replaceKey(state, AsItWas(Entry(sourceStates, state), stream));
                    }
                }
            }
        }
    }

    // Once for each stream of the source, which appearances may share.
    Object AsItWas(Object source, Object copied) {
        if (!source.isStream() || !copied.isStream() || !Entry(source.getDict(), "/Resources").isDictionary()) {
            return copied;
        }
        auto [kept, isNew] = m_keptAppearances.try_emplace(source.getObjGen());
        if (isNew) kept->second = CopyAsItWas(source);
        return kept->second;
    }

    Object CopyAsItWas(Object source) {
        QPDF& document = m_builder.m_document;
        Object entries = document.copyForeignObject(m_source.makeIndirectObject(source.getDict().shallowCopy()));
        Object stream = Object::newStream(&document);
        for (const auto& [key, value] : entries.getDictAsMap()) {
            if (key != "/Length") stream.getDict().replaceKey(key, value);
        }
        const std::shared_ptr<Buffer> data = source.getRawStreamData();
        stream.replaceStreamData(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                                 entries.getKey("/Filter"), entries.getKey("/DecodeParms"));
        return stream;
    }

    // /NeedAppearances has a viewer draw every field of the document anew, also those whose appearances their own
    // document kept. Where the document and the source differ in it, the fields of the one that needs them are given
    // appearances, and no field is drawn anew. Gives whether the document needs them afterwards.
    bool SettleAppearances() {
        QPDFAcroFormDocumentHelper& ours = *m_builder.m_form;
        const bool theyNeed = m_sourceForm->getNeedAppearances();
        if (ours.getFormFields().empty()) return theyNeed;
        if (ours.getNeedAppearances() == theyNeed) return theyNeed;
        ours.generateAppearancesIfNeeded();
        m_sourceForm->generateAppearancesIfNeeded();
        return false;
    }

    // Without their properties, layers that the source hides would show.
    void CopyLayers() {
        Object layers = Entry(m_source.getRoot(), "/OCProperties");
        if (!layers.isDictionary()) return;
        CheckCopyDepth(layers);
        Object copy =
            m_builder.m_document.copyForeignObject(layers.isIndirect() ? layers : m_source.makeIndirectObject(layers));
        Object root = m_builder.m_document.getRoot();
        if (!root.hasKey("/OCProperties")) return root.replaceKey("/OCProperties", copy);

        Object ours = root.getKey("/OCProperties");
        AppendItems(ours, "/OCGs", Items(Entry(copy, "/OCGs")));
        KeepDefaultVisibility(ours.getKey("/D"), copy);
    }

    // Each source's layers keep the visibility that its own default configuration gives them, under whichever base
    // state the first source chose for the document.
    static void KeepDefaultVisibility(Object ours, Object theirs) {
        Object theirDefaults = Entry(theirs, "/D");
        const bool theyHide = HidesByDefault(theirDefaults);
        if (HidesByDefault(ours) == theyHide) {
            AppendItems(ours, "/ON", Items(Entry(theirDefaults, "/ON")));
            AppendItems(ours, "/OFF", Items(Entry(theirDefaults, "/OFF")));
            return;
        }
        // Under the other base state, those of their layers that their own base state governed are the exceptions.
        std::vector<Object> governed = Items(Entry(theirs, "/OCGs"));
        std::vector<Object> excepted = Items(Entry(theirDefaults, theyHide ? "/ON" : "/OFF"));
        std::erase_if(governed, [&](Object layer) {
            return std::ranges::any_of(excepted, [&](Object item) { return item.getObjGen() == layer.getObjGen(); });
        });
        AppendItems(ours, theyHide ? "/OFF" : "/ON", governed);
    }

    static bool HidesByDefault(Object defaults) {
        Object base = Entry(defaults, "/BaseState");
        return base.isName() && base.getName() == "/OFF";
    }

    static void AppendItems(Object to, const std::string& key, const std::vector<Object>& added) {
        if (!to.isDictionary() || added.empty()) return;
        std::vector<Object> items = Items(to.getKey(key));
        std::ranges::copy(added, std::back_inserter(items));
        to.replaceKey(key, Object::newArray(items));
    }

    Builder& m_builder;
    QPDF& m_source;
    std::optional<QPDFAcroFormDocumentHelper> m_sourceForm;
    bool m_needsAppearances = false;
    std::map<QPDFObjGen, Object> m_keptAppearances;
};

Builder::Builder(DocumentSettings settings)
    : m_settings(std::move(settings)), m_version(m_settings.versionTenths / 10, m_settings.versionTenths % 10) {
    if (m_settings.pdfAPart != 0 && m_settings.encryption) {
        throw ModuleError(PDFCORE_INVALID_ARGUMENT, "a PDF/A document cannot be encrypted");
    }
    m_document.setSuppressWarnings(true);
    m_document.emptyPDF();
    AddMetadata(m_document, m_settings);
}

Page Builder::InsertBlankPage(int32_t position, Size size, int quarterTurns) {
    const Box box(0, 0, size.width, size.height);
    if (!IsDrawable(box)) throw ModuleError(PDFCORE_INVALID_ARGUMENT, "the page size is not usable");
    Object page = Object::newDictionary({{"/Type", Object::newName("/Page")},
                                         {"/MediaBox", Object::newArray(box)},
                                         {"/Resources", Object::newDictionary()}});
    if (quarterTurns != 0) page.replaceKey("/Rotate", Object::newInteger(quarterTurns * kQuarterTurn));
    return Insert(position, m_document.makeIndirectObject(page));
}

void Builder::InsertImagePage(int32_t position, const DibView& image) {
    const Object stream = EncodeImage(m_document, image, m_settings, m_spool);
    const auto [width, height] = NaturalSize(image.Header());
    m_canvas.DrawImage(InsertBlankPage(position, {width, height}, 0), stream, Box(0, 0, width, height));
}

void Builder::DeletePage(int32_t page) {
    m_document.removePage(PageAt(m_document, page).getObjectHandle());
}

void Builder::MovePages(std::span<const int32_t> pages, int32_t position) {
    std::vector<Object> moved;
    for (const int32_t page : pages) {
        moved.push_back(PageAt(m_document, page).getObjectHandle());
    }
    const bool hasRepeats = std::set(pages.begin(), pages.end()).size() != pages.size();
    if (hasRepeats || position < kAtTheEnd || position > PageCount() - std::ssize(pages)) {
        throw ModuleError(PDFCORE_INVALID_ARGUMENT, "the pages cannot be moved there");
    }
    for (const Object& page : moved) {
        m_document.removePage(page);
    }
    for (const Object& page : moved) {
        Insert(position == kAtTheEnd ? position : position++, page);
    }
}

void Builder::InsertPages(int32_t position, QPDF& source, std::span<const uint32_t> pages) {
    Import import(*this, source, pages);
    for (const uint32_t page : pages) {
        import.InsertPage(position == kAtTheEnd ? position : position++, page);
    }
}

void Builder::ReplacePages(std::span<const int32_t> positions, QPDF& source, std::span<const int32_t> pages) {
    Import import(*this, source, pages);
    for (size_t i = 0; i < pages.size(); ++i) {
        Page replaced = PageAt(m_document, positions[i]);
        import.InsertPage(positions[i], pages[i]);
        m_document.removePage(replaced.getObjectHandle());
    }
}

void Builder::DrawImage(std::span<const int32_t> pages, const DibView& image, const Box& box) {
    const Object stream = EncodeImage(m_document, image, m_settings, m_spool);
    for (const int32_t page : pages) {
        m_canvas.DrawImage(PageAt(m_document, page), stream, box);
    }
}

void Builder::DrawWords(std::span<const int32_t> pages, std::span<const Word> words) {
    for (const int32_t page : pages) {
        m_canvas.DrawWords(PageAt(m_document, page), words);
    }
}

void Builder::DeleteAnnotations(int32_t page, const std::function<bool(QPDFObjectHandle, size_t)>& isUnwanted) {
    Page target = PageAt(m_document, page);
    const std::vector<Object> annotations = Annotations(target);
    Object kept = Object::newArray();
    for (size_t i = 0; i < annotations.size(); ++i) {
        if (!isUnwanted(annotations[i], i)) kept.appendItem(annotations[i]);
    }
    target.getObjectHandle().replaceKey("/Annots", kept.getArrayNItems() != 0 ? kept : Object::newNull());
}

void Builder::Write(const std::function<void(ByteView)>& sink) {
    if (PageCount() == 0) throw ModuleError(PDFCORE_NO_SUCH_PAGE, "the document has no pages");

    // qpdf writes token by token, and each stream at once.
    ByteVector pending;
    const auto flush = [&] {
        if (!pending.empty()) sink(pending);
        pending.clear();
    };
    Pl_Function output("document", nullptr, [&](const unsigned char* bytes, size_t size) {
        if (pending.size() + size > kPieceSize) flush();
        if (size > kPieceSize) return sink({bytes, size});
        pending.insert(pending.end(), bytes, bytes + size);
    });

    KeepUndecodableStreams(m_document);
    QPDFWriter writer(m_document);
    writer.setOutputPipeline(&output);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setNewlineBeforeEndstream(true);  // for PDF/A
    if (m_settings.pdfAPart == 0) {
        writer.setMinimumPDFVersion(m_version);
    } else {
        writer.forcePDFVersion(m_settings.pdfAPart == 1 ? "1.4" : "1.7");
    }
    if (m_settings.encryption) Encrypt(writer, *m_settings.encryption);
    writer.write();
    flush();
}

Page Builder::Insert(int32_t position, QPDFObjectHandle page) {
    if (position == kAtTheEnd) position = PageCount();
    if (position == PageCount()) {
        m_document.addPage(page, /*first=*/false);
    } else {
        m_document.addPageAt(page, /*before=*/true, PageAt(m_document, position).getObjectHandle());
    }
    return PageAt(m_document, position);
}

}  // namespace pdf
