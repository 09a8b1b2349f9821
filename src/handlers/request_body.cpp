#include "handlers/request_body.h"

#include "dispatch/command.h"
#include "foundation/base64.h"
#include "foundation/log.h"

bool CheckDataLength(uint64_t needed, uint64_t received) {
    if (needed == received) return true;
    LogDebug("Need data len is %llu, but received data len is %llu.", needed, received);
    return false;
}

bool HasAnnouncedLength(const CommandStruct& command, uint64_t length) {
    return command.bodyIsBase64 || CheckDataLength(length, command.body.size());
}

bool DecodeBody(CommandStruct& command) {
    if (!command.bodyIsBase64) return true;
    GlobalBlock bytes = Base64DecodeToBlock(AsText(command.body));
    if (bytes.empty()) {
        LogDebug("Received data %zu cannot be decoded.", command.body.size());
        return false;
    }
    command.body = std::move(bytes);
    command.bodyIsBase64 = false;
    return true;
}
