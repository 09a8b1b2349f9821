// Saving images and received bytes to files, and the file dialog.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/base64.h"
#include "handlers/answer_forms.h"
#include "handlers/command_families.h"

namespace {

// A command that takes a path, an image or an index list, and optionally the file event mask.
template <class Images>
CommandRow SaveMethod(std::string_view name, bool (CTwainClient::*save)(const std::string&, Images)) {
    return Method(name, [save](CTwainClient& client, const std::string& path, Images images,
                               std::optional<int32_t> fileEventMask) {
        client.SetFileEventMask(fileEventMask.value_or(FileEvent::kPostLoad | FileEvent::kGetFilePath));
        return (client.*save)(path, images);
    });
}

Answer SaveBlobToFile(CommandCall& call, const std::string& path) {
    if (!call.command.body) return RefuseParameterType();
    const bool saved = call.client.SaveBlobToFile(path, call.command.body);
    return CreateOutcome(saved, call.client.GetErrorCode(), call.client.GetCurrentErrorString());
}

Answer ShowFileDialog(CTwainClient& client, bool save, const std::string& filter, int32_t filterIndex,
                      const std::string& defaultExtension, const std::string& initialPath, bool multiSelect,
                      bool overwritePrompt, int32_t options, std::optional<int32_t> fileEventMask) {
    // Added to the options, it asks for the chosen paths in the answer.
    constexpr int32_t kListPaths = 100;
    const bool listsPaths = options >= kListPaths;

    if (fileEventMask) client.SetFileEventMask(*fileEventMask);
    const auto chosen =
        client.ShowFileDialog({.save = save,
                               .filter = filter,
                               .filterIndex = static_cast<uint32_t>(filterIndex),
                               .defaultExtension = defaultExtension,
                               .initialPath = initialPath,
                               .multiSelect = multiSelect,
                               .overwritePrompt = overwritePrompt,
                               .flags = static_cast<uint32_t>(listsPaths ? options - kListPaths : options)});
    if (!listsPaths) return CreateResult(chosen.has_value());

    std::vector<std::string> paths = chosen.value_or(std::vector<std::string>());
    for (std::string& path : paths) {
        path = Base64EncodeString(path);
    }
    return CreateStatusAnswer(paths);
}

}  // namespace

CommandFamily SaveCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        SaveMethod("SaveAsBMP", &Client::SaveAsBMP),
        SaveMethod("SaveAsJPEG", &Client::SaveAsJPEG),
        SaveMethod("SaveAsPNG", &Client::SaveAsPNG),
        SaveMethod("SaveAsTIFF", &Client::SaveAsTIFF),
        SaveMethod("SaveAsPDF", &Client::SaveAsPDF),
        SaveMethod("SaveAsGIF", &Client::SaveAsGIF),
        SaveMethod("SaveSelectedImagesAsMultiPageTIFF", &Client::SaveSelectedImagesAsMultiPageTIFF),
        SaveMethod("SaveSelectedImagesAsMultiPagePDF", &Client::SaveSelectedImagesAsMultiPagePDF),
        Method("SaveAllAsMultiPageTIFF", &Client::SaveAllAsMultiPageTIFF),
        Method("SaveAllAsPDF", &Client::SaveAllAsPDF),
        Method("SaveBlobToFile", SaveBlobToFile),
        Method("ShowFileDialog", ShowFileDialog),
    };
    return rows;
}
