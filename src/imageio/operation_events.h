// What an operation reports while it runs. In the worker these go to the IWorkerTask, which sends them to the service:
// PackRecord(event) is the payload, and UnpackRecord reads it there.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/error_code.h"
#include "foundation/image_file_type.h"
#include "foundation/record_fields.h"
#include "twain/new_image.h"

// A file or a block of bytes was loaded or saved, or failed to be.
struct SPostLoadEvent {
    std::string folder;
    std::string name;
    ImageFileType type{};
    ErrorCode error = ErrorCode::Success;
    std::string errorText;
    bool fromFile = false;
    bool afterSave = false;

    static bool Fields(auto& io, auto& self) {
        return io(self.folder, self.name, self.type, self.error, self.errorText, fields::As<uint32_t>(self.fromFile),
                  fields::As<uint32_t>(self.afterSave));
    }
};

// The user chose a file in a dialog. When the dialog failed or was cancelled, `count` is -1, `index` the error code
// and `folder` its text.
struct SFilePathEvent {
    bool saveDialog = false;
    int32_t count = 0;
    int32_t index = 0;
    std::string folder;
    std::string name;

    static bool Fields(auto& io, auto& self) {
        return io(fields::As<uint32_t>(self.saveDialog), self.count, self.index, self.folder, self.name);
    }
};

struct SProgressEvent {
    int32_t percent = 0;
    std::string text;

    static bool Fields(auto& io, auto& self) { return io(self.percent, self.text); }
};

// A loaded page as the worker hands it on. Its bytes are valid during the call only.
struct SLoadedImage {
    ByteView data;  // a packed DIB
    uint32_t sourceKind = SourceKind::kNone;
    uint32_t flags = 0;
};

// The service's request that the worker is running, as the operator sees it. Called on the operation's thread.
class IWorkerTask {
public:
    // A loaded page, which enters the service's list and not the worker's.
    virtual void OnImage(const SLoadedImage& image) = 0;
    virtual void OnPostLoad(const SPostLoadEvent& event) = 0;
    virtual void OnFilePath(const SFilePathEvent& event) = 0;
    virtual void OnProgress(const SProgressEvent& event) = 0;
    // The DIB of an image of the service's list; empty when it does not come.
    virtual GlobalBlock FetchImage(int32_t number) = 0;

protected:
    ~IWorkerTask() = default;
};
