/*
 * Keeps a JSON text of PDF reading options and edits it member by member. Each edit parses the
 * whole text, changes one member and serializes it again, so a setter touches nothing else in the
 * text. The constructor starts from a full default text, while the conversion text is made on
 * demand from the current one and never stored.
 */
#include "imageio/pdf_read_options.h"

#include <corvantis/pdf.h>

#include <cmath>

#include "foundation/json_members.h"

namespace {

std::string WithMember(const std::string& json, const char* key, Json::Value value) {
    Json::Value root = ParseJsonObject(json);
    root[key] = std::move(value);
    return SerializeJson(root);
}

std::string DefaultJson() {
    Json::Value root;
    root["convertMode"] = PdfReadOptions::kDefaultConvertMode;
    root["password"] = "";
    Json::Value& render = root["renderOptions"];
    render["renderAnnotations"] = false;
    render["renderGrayscale"] = false;
    render["resolution"] = PdfReadOptions::kDefaultResolution;
    render["maxWidth"] = 0;
    render["maxHeight"] = 0;
    return SerializeJson(root);
}

Json::Value& RenderOptionsOf(Json::Value& root) {
    Json::Value& render = root["renderOptions"];
    // A text given through SetJson may lack this member or hold another type there. Anything but
    // an object is replaced by an empty one, so that the callers can set members by name.
    if (!render.isObject()) render = Json::objectValue;
    return render;
}

}  // namespace

PdfReadOptions::PdfReadOptions() : m_json(DefaultJson()) {}

bool PdfReadOptions::SetConvertMode(uint32_t mode) {
    if (mode > kLastConvertMode) return false;
    m_json = WithMember(m_json, "convertMode", mode);
    m_convertMode = mode;
    return true;
}

bool PdfReadOptions::SetResolution(float dpi) {
    // NaN fails every comparison, so the test against zero alone would let it through, and
    // infinity as well.
    if (!std::isfinite(dpi) || dpi <= 0) return false;
    Json::Value root = ParseJsonObject(m_json);
    RenderOptionsOf(root)["resolution"] = dpi;
    m_json = SerializeJson(root);
    m_resolution = dpi;
    return true;
}

void PdfReadOptions::SetPassword(std::optional<std::string> password) {
    if (password == m_password) return;
    m_password = std::move(password);
    if (m_password) m_json = WithMember(m_json, "password", *m_password);
}

std::string PdfReadOptions::ForImageConversion() const {
    // Works on a parsed copy, so the kept text and the kept convert mode stay as they were.
    Json::Value root = ParseJsonObject(m_json);
    root["convertMode"] = PDFCORE_CONVERT_RENDER_ALL;
    RenderOptionsOf(root)["renderAnnotations"] = true;
    return SerializeJson(root);
}
