/*
 * Applies a JSON setup to the client by running, for each setting, the command of that name, so
 * values take the same road as in a command of their own. Tables map the members to commands and
 * defaults, and ApplyOutputSettings walks them under a lock kept in the task's state.
 */
#include "handlers/output_setup.h"

#include <mutex>
#include <span>

#include "dispatch/parameters.h"
#include "dispatch/twain_task.h"
#include "handlers/inner_commands.h"

namespace {

struct SOutputSetupState {
    std::mutex lock;  // keeps two setups of one client from interleaving
};

struct SSetupMember {
    const char* name;
    const char* property;
    const char* otherwise;  // what is set when the member is absent; null for nothing
};

constexpr SSetupMember kPdfSetup[] = {
    {"author", "PDFAuthor", ""},         {"compression", "PDFCompressionType", "0"},
    {"creator", "PDFCreator", ""},       {"creationDate", "PDFCreationDate", ""},
    {"keyWords", "PDFKeywords", ""},     {"modifiedDate", "PDFModifiedDate", ""},
    {"producer", "PDFProducer", ""},     {"subject", "PDFSubject", ""},
    {"title", "PDFTitle", ""},           {"version", "PDFVersion", ""},
    {"quality", "JPEGQuality", nullptr},
};

constexpr SSetupMember kTiffSetup[] = {
    {"quality", "JPEGQuality", "80"},
    {"compression", "TIFFCompressionType", nullptr},
};

// A null default leaves the setting alone: {"author": "A"} as PDF setup sets PDFAuthor to "A",
// PDFCompressionType to "0" and the other texts to "", but does not touch JPEGQuality.
void SetProperties(CommandCall& call, const Json::Value& setup, std::span<const SSetupMember> members) {
    for (const auto& [name, property, otherwise] : members) {
        if (setup.isMember(name)) {
            RunCommandByName(call, property, {setup[name]});
        } else if (otherwise) {
            RunCommandByName(call, property, {otherwise});
        }
    }
}

void ApplyTiffTags(CommandCall& call, const Json::Value& tags) {
    // Clearing comes before the check, so a setup without tags also removes those of an earlier
    // one.
    RunCommandByName(call, "ClearTiffCustomTag");
    if (!tags.isArray()) return;
    for (const Json::Value& tag : tags) {
        if (!tag.isObject() || !tag.isMember("tagIdentifier") || !tag.isMember("content") ||
            !tag.isMember("useBase64Encoding")) {
            continue;
        }
        RunCommandByName(call, "SetTiffCustomTag", {tag["tagIdentifier"], tag["content"], tag["useBase64Encoding"]});
    }
}

}  // namespace

std::string ApplyOutputSettings(CommandCall& call, const Json::Value& setup) {
    if (!setup.isObject()) return {};
    const std::scoped_lock lock(call.task.State<SOutputSetupState>().lock);

    if (const Json::Value& pdf = setup["pdfSetup"]; pdf.isObject()) SetProperties(call, pdf, kPdfSetup);
    // Both kinds set JPEGQuality. As TIFF comes second, its quality, or "80" when it names none,
    // wins over the PDF's.
    if (const Json::Value& tiff = setup["tiffSetup"]; tiff.isObject()) {
        SetProperties(call, tiff, kTiffSetup);
        ApplyTiffTags(call, tiff["tiffTags"]);
    }
    return ReadMember<std::string>(setup, "responseContentType");
}
