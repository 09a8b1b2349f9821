/*
 * Writes a new document's information dictionary and, for PDF/A, an XMP packet and an output
 * intent. AddMetadata normalizes each field once and feeds the same text to both the dictionary
 * and the packet, which keeps the two in agreement.
 */
#include "pdf/metadata.h"

#include <utf8.h>

#include <qpdf/QUtil.hh>

#include "pdf/srgb_profile.h"

namespace pdf {
namespace {

using Object = QPDFObjectHandle;

// The text to store. PDF/A needs one that XMP can repeat exactly.
std::string Normalize(const InfoField& field, const std::string& given, bool forPdfA) {
    std::string text = utf8::replace_invalid(given);
    // XML 1.0 forbids most control characters. A carriage return goes as well, because an XML
    // parser would read it back as a newline.
    if (forPdfA) std::erase_if(text, [](unsigned char byte) { return byte < ' ' && byte != '\t' && byte != '\n'; });
    // An empty date becomes the current time in any document; one that cannot be parsed is
    // replaced for PDF/A and otherwise kept as given.
    if (field.form == InfoField::Date && (text.empty() || (forPdfA && !QUtil::pdf_time_to_qpdf_time(text)))) {
        return QUtil::qpdf_time_to_pdf_time(QUtil::get_current_qpdf_time());
    }
    return text;
}

// Quotes stay as they are, so the result suits the text of an element but not an attribute.
std::string EscapeXml(const std::string& text) {
    std::string escaped;
    for (const char byte : text) {
        switch (byte) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += byte; break;
        }
    }
    return escaped;
}

std::string XmpProperty(const InfoField& field, const std::string& text) {
    std::string value = EscapeXml(text);
    switch (field.form) {
    case InfoField::Alternatives:
        value = R"(<rdf:Alt><rdf:li xml:lang="x-default">)" + value + "</rdf:li></rdf:Alt>";
        break;
    case InfoField::Sequence: value = "<rdf:Seq><rdf:li>" + value + "</rdf:li></rdf:Seq>"; break;
    // Replaces the escaped text by its ISO 8601 form. Normalize has already made sure that a PDF/A
    // date can be parsed; on failure `value` would keep the PDF form.
    case InfoField::Date: QUtil::pdf_time_to_iso8601(text, value); break;
    case InfoField::Text: break;
    }
    return std::string("<") + field.xmpProperty + '>' + value + "</" + field.xmpProperty + ">\n";
}

// `properties` lands inside rdf:Description as finished XML, so its text must be escaped already
// and its prefixes must be among those declared here. A field with a new prefix needs a new
// declaration.
Object XmpStream(QPDF& document, int pdfAPart, const std::string& properties) {
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        R"(
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/"
 xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">
<pdfaid:conformance>B</pdfaid:conformance><pdfaid:part>)" +
        std::to_string(pdfAPart) + "</pdfaid:part>\n" + properties +
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    Object stream = Object::newStream(&document, packet);
    stream.getDict().replaceKey("/Type", Object::newName("/Metadata"));
    stream.getDict().replaceKey("/Subtype", Object::newName("/XML"));
    stream.setFilterOnWrite(false);  // PDF/A-1 wants it readable as it stands
    return stream;
}

Object OutputIntents(QPDF& document) {
    Object profile = Object::newStream(&document, MakeSrgbProfile());
    // A stream with an ICC profile has to state its number of components, which is 3 for RGB.
    profile.getDict().replaceKey("/N", Object::newInteger(3));
    Object intent =
        Object::parse("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) >>");
    intent.replaceKey("/DestOutputProfile", profile);
    return Object::newArray(std::vector{intent});
}

}  // namespace

void AddMetadata(QPDF& document, const DocumentSettings& settings) {
    const bool isPdfA = settings.pdfAPart != 0;
    Object info = Object::newDictionary();
    std::string xmpProperties;
    for (size_t i = 0; i < std::size(kInfoFields); ++i) {
        const std::string text = Normalize(kInfoFields[i], settings.info[i], isPdfA);
        // A field without text is left out of both places instead of being stored empty.
        if (text.empty()) continue;
        info.replaceKey(kInfoFields[i].pdfKey, Object::newUnicodeString(text));
        if (isPdfA) xmpProperties += XmpProperty(kInfoFields[i], text);
    }
    // The trailer must refer to /Info as an indirect object.
    document.getTrailer().replaceKey("/Info", document.makeIndirectObject(info));
    if (!isPdfA) return;
    document.getRoot().replaceKey("/Metadata", XmpStream(document, settings.pdfAPart, xmpProperties));
    document.getRoot().replaceKey("/OutputIntents", OutputIntents(document));
}

}  // namespace pdf
