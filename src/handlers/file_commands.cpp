// Files and folders as they are. Once the client's file gate has passed, any path will do.
#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "foundation/base64.h"
#include "handlers/answer_forms.h"
#include "handlers/command_families.h"

namespace {

// A command whose one parameter is a path that is not empty.
CommandRow PathMethod(std::string_view name, Answer (*run)(CTwainClient&, const std::string&)) {
    return Method(name, [run](CTwainClient& client, const std::string& path) {
        return path.empty() ? RefuseParameterType() : run(client, path);
    });
}

template <bool (CTwainClient::*kOperation)(const std::string&)>
Answer Outcome(CTwainClient& client, const std::string& path) {
    return CreateResult((client.*kOperation)(path));
}

Answer KVTCopyFile(CTwainClient& client, const std::string& source, const std::string& destination) {
    if (source.empty() || destination.empty()) return RefuseParameterType();
    return CreateResult(client.KVTCopyFile(source, destination));
}

Answer GetFile(CTwainClient& client, const std::string& path) {
    return CreateBytesAnswer(client.SaveSelectedImagesToBytes(ImageFileType::Bmp, 0, path));
}

Answer GetFileSize(CTwainClient& client, const std::string& path) {
    const std::optional<std::string> size = client.GetFileSize(path);
    return size ? CreateStatusAnswer({&*size, 1}) : CreateStatusAnswer();
}

Answer EncodeAsBase64(CommandCall& call) {
    ParameterReader read(call.command, 1);
    const auto path = read.Get<std::string>(0);
    if (read.Count() == 2) read.Find<int32_t>(1);  // a file type, which must be a number and changes nothing
    if (read.Failed()) return read.Refusal();

    const GlobalBlock file = call.client.EncodeAsBase64(path);
    if (file.empty()) return CreateStatusAnswer();
    const std::string text = Base64Encode(file);
    return CreateStatusAnswer({&text, 1});
}

}  // namespace

CommandFamily FileCommands() {
    using Client = CTwainClient;
    static const CommandRow rows[] = {
        PathMethod("FileExists", Outcome<&Client::FileExists>),
        PathMethod("FolderExists", Outcome<&Client::FolderExists>),
        PathMethod("GetFile", GetFile),
        PathMethod("GetFileSize", GetFileSize),
        {"EncodeAsBase64", EncodeAsBase64},
        Method("KVTCopyFile", KVTCopyFile),
        PathMethod("KVTDeleteFile", Outcome<&Client::KVTDeleteFile>),
        PathMethod("KVTDeleteFolder", Outcome<&Client::KVTDeleteFolder>),
        // It deletes nothing: pages that send it do not expect to lose a file.
        PathMethod("DeleteFile", [](Client&, const std::string&) { return CreateResult(false); }),
    };
    return rows;
}
