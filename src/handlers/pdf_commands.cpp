// How PDFs are read and written, and questions about a PDF file.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/json.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "handlers/command_families.h"

namespace {

// ---- Reading ----

bool IsSizeLimit(const Json::Value& value) {
    return value.isNumeric() && JsonToInt(value) >= 0;
}

// Adds the member if it is absent. False when it is there and not acceptable.
bool CompleteMember(Json::Value& object, const char* key, const Json::Value& fallback, auto isAcceptable) {
    if (!object.isMember(key)) object[key] = fallback;
    return std::invoke(isAcceptable, object[key]);
}

// The page's options with the defaults of what they leave out; nothing when a value is not acceptable. Members that
// only the PDF module knows stay.
std::optional<PdfReadOptions> ValidatePDFReaderOptions(Json::Value given) {
    using Json::Value;
    if (!CompleteMember(given, "convertMode", PdfReadOptions::kDefaultConvertMode, &Value::isNumeric) ||
        !CompleteMember(given, "password", "", &Value::isString) ||
        !CompleteMember(given, "renderOptions", Json::objectValue, &Value::isObject)) {
        return std::nullopt;
    }
    Value& render = given["renderOptions"];
    if (!CompleteMember(render, "renderAnnotations", false, &Value::isBool) ||
        !CompleteMember(render, "renderGrayscale", false, &Value::isBool) ||
        !CompleteMember(render, "resolution", PdfReadOptions::kDefaultResolution, &Value::isNumeric) ||
        !CompleteMember(render, "maxWidth", 0, IsSizeLimit) || !CompleteMember(render, "maxHeight", 0, IsSizeLimit)) {
        return std::nullopt;
    }

    PdfReadOptions options;
    options.SetJson(SerializeJson(given));
    options.SetPassword(given["password"].asString());
    const std::optional<int32_t> convertMode = JsonToInt(given["convertMode"]);
    if (!convertMode || !options.SetConvertMode(*convertMode)) return std::nullopt;
    if (!options.SetResolution(*JsonToFloat(render["resolution"]))) return std::nullopt;
    return options;
}

// All of them are taken, or none.
Answer SetPDFReaderOptions(CTwainClient& client, const Json::Value& given) {
    if (!given.isObject()) return RefuseParameterType();
    const std::optional<PdfReadOptions> options = ValidatePDFReaderOptions(given);
    if (!options) return CreateResult(client.Fail(ErrorCode::ValueOutOfRange));

    client.ChangeSettings([&options](SOperatorSettings& settings) { settings.pdfRead = *options; });
    return CreateResult(client.Succeed());
}

// The module's name counts only as far as ResolveCustomModule lets it, when a PDF is next read. A refused mode leaves
// the module as it was.
Answer SetPDFConvertMode(CTwainClient& client, std::optional<int32_t> mode, const std::optional<Json::Value>& module) {
    if (!mode) return RefuseParameterCount();
    if (!client.SetPDFConvertMode(*mode)) return CreateResult(false);
    if (module) client.SetPDFDllPath(JsonToPlainString(*module));
    return CreateResult(true);
}

Answer IsRasterizationRequired(CommandCall& call) {
    if (call.command.parameters.size() != 1) {
        LogDebug("Invalid parameter Count.");
        return CreateCountError();
    }
    const Json::Value& parameter = call.command.parameters.front();
    const Json::Value& path = parameter.isObject() ? parameter["file"] : parameter;
    if (!path.isString()) {
        Log(LogLevel::Error, "Invalidate parameter type. Parameter: %s", SerializeJson(parameter).c_str());
        return CreateTypeError();
    }
    return CreateResult(call.client.IsRasterizationRequired(path.asString()));
}

// ---- Writing ----

// Settings that cannot be read may have held a password, and the PDFs would then be written without one. "null"
// removes the settings, and an empty text is the client's to refuse.
bool IsPasswordReadable(std::string_view text) {
    if (text.empty() || TrimBlanks(text) == "null") return true;
    const std::optional<Json::Value> settings = ParseJsonString(text, JsonErrors::Quiet);
    if (!settings) return false;
    const Json::Value& password =
        settings->isObject() ? JsonMember(*settings, "password") : Json::Value::nullSingleton();
    return password.isNull() || password.isString();
}

Answer SetPDFSettings(CTwainClient& client, const std::optional<std::string>& settings) {
    if (!settings) return RefuseParameterCount();
    if (!IsPasswordReadable(*settings)) return RefuseParameterType();
    return CreateResult(client.SetPDFSettings(*settings));
}

}  // namespace

CommandFamily PdfCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        Method("GetPDFReaderOptions", &Client::GetPDFReaderOptions),
        Method("SetPDFReaderOptions", SetPDFReaderOptions),
        Method("GetPDFConvertMode", &Client::GetPDFConvertMode),
        Method("SetPDFConvertMode", SetPDFConvertMode),
        Method("SetPDFResolution", &Client::SetPDFResolution),
        Method("SetPDFPassword", [](Client& client, const std::string& text) { return client.SetPDFPassword(text); }),

        Method("ConvertPDFToImage",
               [](Client& client, const std::string& path, float /*dpi*/) { return client.ConvertPDFToImage(path); }),
        Method("IsTextBasedPDF", &Client::IsTextBasedPDF),
        {"IsRasterizationRequired", IsRasterizationRequired},

        Method("SetPDFSettings", SetPDFSettings),
        Property(
            "PDFCompressionType", [](Client& client) { return static_cast<int16_t>(client.GetPDFCompressionType()); },
            [](Client& client, int16_t type) { client.SetPDFCompressionType(type); }),
        Property("PDFAuthor", &Client::GetPDFAuthor, &Client::SetPDFAuthor),
        Property("PDFCreationDate", &Client::GetPDFCreationDate, &Client::SetPDFCreationDate),
        Property("PDFCreator", &Client::GetPDFCreator, &Client::SetPDFCreator),
        Property("PDFKeywords", &Client::GetPDFKeywords, &Client::SetPDFKeywords),
        Property("PDFModifiedDate", &Client::GetPDFModifiedDate, &Client::SetPDFModifiedDate),
        Property("PDFProducer", &Client::GetPDFProducer, &Client::SetPDFProducer),
        Property("PDFSubject", &Client::GetPDFSubject, &Client::SetPDFSubject),
        Property("PDFTitle", &Client::GetPDFTitle, &Client::SetPDFTitle),
        Property("PDFVersion", &Client::GetPDFVersion, &Client::SetPDFVersion),
    };
    return rows;
}
