#include "handlers/answer_forms.h"

#include "foundation/log.h"
#include "foundation/md5.h"
#include "foundation/string_utils.h"

Answer CreateStatusAnswer(std::span<const std::string> texts) {
    Answer answer{.values = Json::arrayValue, .cause = 0, .spellsOutSuccess = true};
    for (const std::string& text : texts) {
        answer.values.append(text);
    }
    return answer;
}

Answer CreatePayloadAnswer(Json::Value value, GlobalBlock payload, std::string contentType) {
    Answer answer = CreateResult(std::move(value));
    answer.payload = std::move(payload);
    answer.contentType = std::move(contentType);
    return answer;
}

Answer CreateBytesAnswer(GlobalBlock bytes) {
    if (!bytes) return CreateResult(false);
    LogDebug("GetImageByIndex image file handle succeed.");
    return CreatePayloadAnswer(true, std::move(bytes));
}

std::string GetMD5String(ByteView bytes) {
    return BytesToHex(CMD5::Of(bytes), HexCase::Upper);
}

std::string DescribeOutput(ByteView bytes) {
    return GetMD5String(bytes) + ';' + std::to_string(bytes.size());
}
