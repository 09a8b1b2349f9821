// Images handed to the page as bytes or Base64, whole or in pieces, or prepared for the host to serve.
#include <algorithm>
#include <mutex>

#include "client/twain_client.h"
#include "dispatch/command_rows.h"
#include "dispatch/twain_task.h"
#include "foundation/base64.h"
#include "foundation/json_members.h"
#include "foundation/log.h"
#include "handlers/answer_forms.h"
#include "handlers/command_families.h"
#include "handlers/direct_file_access.h"
#include "handlers/output_setup.h"
#include "handlers/upload_data.h"

namespace {

// ---- In one answer ----

Answer ConvertToBlob(CommandCall& call, ImageFileType type, std::string_view indexList,
                     const std::optional<Json::Value>& setup) {
    // The setup has to come before the save, since it changes the client's settings for the
    // output.
    const std::string contentType = setup ? ApplyOutputSettings(call, *setup) : "";
    GlobalBlock file = call.client.SaveImagesAsBinary(indexList, type);
    if (!file) return CreateResult("");

    // Described in a statement of its own, because the move below empties the block and the order
    // in which arguments are evaluated is not fixed.
    const std::string description = DescribeOutput(file);
    return CreatePayloadAnswer(description, std::move(file), contentType);
}

Answer ConvertToBase64(CommandCall& call, ImageFileType type, std::string_view indexList,
                       const std::optional<Json::Value>& setup, std::optional<int32_t> form) {
    // Only the effect on the client's settings is wanted; the content type that comes back is
    // dropped.
    if (setup) ApplyOutputSettings(call, *setup);
    const std::optional<std::string> text = call.client.SaveImagesToBase64Binary(indexList, type);
    if (!text) return CreateResult("");

    // A form other than 0 gives text, length and MD5 as separate values; 0 or no form gives one
    // string, description and text joined by a semicolon. Length, MD5 and description all concern
    // the Base64 text, not the bytes it encodes.
    if (form.value_or(0) != 0) return CreateSuccess(*text, text->size(), GetMD5String(AsBytes(*text)));
    return CreateSuccess(DescribeOutput(AsBytes(*text)) + ';' + *text);
}

Answer GenerateURLForUploadData(CommandCall& call, const std::string& hostText1, const std::string& hostText2,
                                ImageFileType type, const std::string& indexList,
                                const std::optional<Json::Value>& setup) {
    if (setup) ApplyOutputSettings(call, *setup);
    return PublishUploadData(call, {hostText1, hostText2, type, indexList});
}

// ---- Areas ----

int32_t ClampToInt(double value) {
    // Converting a double that int32_t cannot hold is undefined behaviour, so the value is clamped
    // first: 3e9 becomes 2147483647. A fraction is cut off towards zero.
    return static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

ImageArea ParseArea(const Json::Value& area) {
    const auto member = [&area](const char* key) { return ClampToInt(JsonNumber(area, key)); };
    const int32_t left = member("left");
    const int32_t top = member("top");
    // Turns a width into a right edge: left 10 and width 100 give 110. The sum is made in double,
    // so that left and width of 2000000000 each end at 2147483647 instead of overflowing.
    const int32_t right = ClampToInt(static_cast<double>(left) + member("width"));
    const int32_t bottom = ClampToInt(static_cast<double>(top) + member("height"));
    return {member("index"), {left, top, right, bottom}};
}

// A list that is no array counts as an empty one, and the client decides what that yields. Form 2
// answers with Base64 text; every other form gives the bytes as payload, with their size as the
// result.
Answer OutputSelectedArea(CTwainClient& client, const Json::Value& areaList, ImageFileType type, int32_t form) {
    constexpr int32_t kBase64Form = 2;
    std::vector<ImageArea> areas;
    if (areaList.isArray()) {
        for (const Json::Value& area : areaList) {
            areas.push_back(ParseArea(area));
        }
    }

    GlobalBlock file = client.GetSelectedAreaDocument(areas, type, client.GetJPEGQuality());
    if (!file) return CreateResult("");
    if (form == kBase64Form) return CreateResult(Base64Encode(file));
    const std::string size = std::to_string(file.size());
    return CreatePayloadAnswer(size, std::move(file));
}

// ---- In pieces ----

// A request with neither offset nor length prepares an output; the following ones read it.
struct Piece {
    static constexpr int32_t kNoLength = -1;

    int32_t offset = 0;
    int32_t length = kNoLength;

    // Offset 0 with a real length is already a read: {0, 100} fetches the first 100 bytes, while
    // {0, 0} and {0, -1} prepare a new output.
    bool AsksForNewOutput() const { return offset == 0 && (length == 0 || length == kNoLength); }
};

// What has been prepared and not yet read to its end. The tag gives each command a type, and so a state, of its own.
template <class Tag>
class KeptOutput {
public:
    void Keep(GlobalBlock output) {
        const std::scoped_lock lock(m_lock);
        m_output = std::move(output);
    }

    // Nothing for a piece that does not lie in the output. That, like the last piece, ends the output.
    std::optional<GlobalBlock> Read(const Piece& piece, const std::string& command) {
        const std::scoped_lock lock(m_lock);
        // With nothing kept the size is 0, so every offset is refused here. std::cmp_greater_equal
        // compares the signed offset with the unsigned size by value.
        if (piece.offset < 0 || piece.length < 0 || std::cmp_greater_equal(piece.offset, m_output.size())) {
            LogDebug("%s status is wrong, file handle is null. offset=%d, len=%d.", command.c_str(), piece.offset,
                     piece.length);
            m_output.reset();
            return std::nullopt;
        }
        const ByteView rest = m_output.bytes().subspan(piece.offset);
        // The piece is copied, so it outlives the reset below. A length past the end is shortened:
        // of 1000 bytes, offset 900 and length 200 give the last 100.
        GlobalBlock bytes = GlobalBlock::CopyOf(rest.first(std::min<size_t>(piece.length, rest.size())));
        if (!bytes) throw std::bad_alloc();
        // What counts is reaching the last byte, not having read all the others. A caller that
        // fetches the last piece first loses the rest, so pieces must be asked for in order.
        if (bytes.size() == rest.size()) m_output.reset();
        return bytes;
    }

private:
    // Guards m_output, so that one call cannot replace the block while another is copying from it.
    std::mutex m_lock;
    GlobalBlock m_output;
};

using KeptBytes = KeptOutput<struct BytesTag>;
using KeptText = KeptOutput<struct TextTag>;

struct BytesRequest {
    ImageFileType type;
    int32_t image;
    std::string path;
    bool deleteFile = false;
    std::optional<Piece> piece = {};  // without one, the whole output comes at once
};

// Compares the reader's state before and after, so the log names the parameter at which reading
// first failed and stays quiet about those after it.
template <class T>
T ReadNamed(ParameterReader& read, size_t index, const char* name) {
    const bool failedBefore = read.Failed();
    T value = read.Get<T>(index);
    if (read.Failed() && !failedBefore) LogDebug("Invalid parameter '%s'.", name);
    return value;
}

BytesRequest ReadBytesRequest(ParameterReader& read) {
    constexpr size_t kPiecedCount = 5;
    // Braces evaluate their initializers from left to right, which keeps the reads in parameter
    // order.
    BytesRequest request{read.Get<ImageFileType>(0), read.Get<int32_t>(1), ReadNamed<std::string>(read, 2, "filename")};
    if (read.Count() >= kPiecedCount) {
        request.piece = Piece{ReadNamed<int32_t>(read, 3, "offset"), ReadNamed<int32_t>(read, 4, "length")};
    } else {
        // The flag is read before the path is tested, so a bad value is noticed even when there is
        // no path. Without a path there is nothing to delete.
        request.deleteFile = ReadNamed<bool>(read, 3, "filename") && !request.path.empty();
    }
    return request;
}

Answer SaveSelectedImagesToBytes(CommandCall& call) {
    CTwainClient& client = call.client;
    ParameterReader read(call.command, 2);
    const BytesRequest request = ReadBytesRequest(read);
    if (read.Failed()) return read.Refusal("");
    // Checked on every call with a path, also when a piece is read, and before the kept output is
    // touched: a refusal leaves that output as it was.
    if (!request.path.empty() && !IsDirectFileAccessAllowed(call.task) && !client.FileIsInWhiteList(request.path)) {
        return RefuseDirectFileAccess();
    }

    KeptBytes& kept = call.task.State<KeptBytes>();
    if (request.piece && !request.piece->AsksForNewOutput()) {
        std::optional<GlobalBlock> bytes = kept.Read(*request.piece, call.command.method);
        return bytes ? CreatePayloadAnswer("", std::move(*bytes)) : CreateTypeError("");
    }

    // Dropped before the new output is made, so that after a failure no piece of the old one can
    // be read.
    kept.Keep({});
    GlobalBlock output = client.SaveSelectedImagesToBytes(request.type, request.image, request.path);
    if (!output) return CreateResult("");
    if (request.piece) {
        // The first answer to a request in pieces holds only the description; the bytes follow
        // through KeptOutput::Read. It is made before the move empties the block.
        Answer answer = CreateResult(DescribeOutput(output));
        kept.Keep(std::move(output));
        return answer;
    }
    // A file that stays where the page asked for it to go is no success, whatever the page has read.
    if (request.deleteFile && !client.KVTDeleteFile(request.path)) return CreateResult("");
    return CreatePayloadAnswer("", std::move(output));
}

Answer SaveSelectedImagesToBase64Binary(CommandCall& call) {
    constexpr size_t kPiecedCount = 3;
    CTwainClient& client = call.client;
    ParameterReader read(call.command, 1);
    const bool inPieces = read.Count() >= kPiecedCount;
    const auto type = inPieces ? read.Get<ImageFileType>(0) : ImageFileType::Undetected;
    // In pieces the parameters are type, offset, length and index list; otherwise the index list
    // comes first. The default Piece asks for a new output, so a call that is not in pieces never
    // reaches the read below.
    const auto piece = inPieces ? Piece{read.Get<int32_t>(1), read.Get<int32_t>(2)} : Piece();
    const auto indexList = read.Get<std::string>(inPieces ? 3 : 0);
    if (read.Failed()) return read.Refusal("");

    KeptText& kept = call.task.State<KeptText>();
    if (!piece.AsksForNewOutput()) {
        const std::optional<GlobalBlock> characters = kept.Read(piece, call.command.method);
        return characters ? CreateResult(AsText(*characters)) : CreateTypeError("");
    }

    kept.Keep({});
    // Without a type, the file is the one that an earlier GetSelectedImagesSize has made.
    if (type != ImageFileType::Undetected && client.GetSelectedImagesSize(type, indexList) == 0) {
        return CreateResult("");
    }
    const std::optional<std::string> text = client.SaveSelectedImagesToBase64Binary();
    if (!text || !inPieces) return CreateResult(text);

    // The Base64 characters are what is kept, so offsets and lengths of later requests count
    // characters of the text, not bytes of the file.
    GlobalBlock characters = GlobalBlock::CopyOf(AsBytes(*text));
    if (!characters) return CreateFailure("", ErrorCode::LowMemory);
    kept.Keep(std::move(characters));
    return CreateResult(DescribeOutput(AsBytes(*text)));
}

}  // namespace

CommandFamily OutputCommands() {
    // Method rows wrap functions with typed parameters. The two rows in plain braces read their
    // parameters themselves, because the meaning of these changes with their number.
    // "UploadFormData" is accepted and does nothing.
    static const CommandRow rows[] = {
        Method("ConvertToBlob", ConvertToBlob, ""),
        Method("ConvertToBase64", ConvertToBase64, ""),
        Method("OutputSelectedArea", OutputSelectedArea, ""),
        {"SaveSelectedImagesToBytes", SaveSelectedImagesToBytes},
        {"SaveSelectedImagesToBase64Binary", SaveSelectedImagesToBase64Binary},
        Method("GenerateURLForUploadData", GenerateURLForUploadData),
        Method("UploadFormData", [](CTwainClient&) {}),
    };
    return rows;
}
