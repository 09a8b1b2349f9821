/*
 * Keeps a log of calls and failures as readable lines. Numbers are looked up in name tables, and
 * the file is opened and closed for each line, so a line already written outlives a crash in the
 * call that follows.
 */
#include "trace.h"

#include <map>

#include "foundation/files.h"
#include "foundation/string_utils.h"
#include "script.h"

namespace {

using Names = std::map<TW_UINT16, std::string>;

// The name is both pasted to the prefix and quoted: DAT(IDENTITY) becomes { DAT_IDENTITY,
// "IDENTITY" }.
#define DAT(name) \
    { DAT_##name, #name }
#define MSG(name) \
    { MSG_##name, #name }

// clang-format off
const Names kDataNames = {
    DAT(CAPABILITY), DAT(IDENTITY), DAT(PENDINGXFERS), DAT(SETUPMEMXFER), DAT(SETUPFILEXFER), DAT(USERINTERFACE),
    DAT(CUSTOMDSDATA), DAT(IMAGEINFO), DAT(IMAGELAYOUT), DAT(IMAGEMEMXFER), DAT(IMAGENATIVEXFER), DAT(IMAGEFILEXFER),
    DAT(PALETTE8), DAT(EXTIMAGEINFO),
};

#define CONTAINER(name) \
    { TWON_##name, #name }

const Names kContainerNames = {CONTAINER(ARRAY), CONTAINER(ENUMERATION), CONTAINER(ONEVALUE), CONTAINER(RANGE)};

const Names kMessageNames = {
    MSG(GET), MSG(GETCURRENT), MSG(GETDEFAULT), MSG(SET), MSG(RESET), MSG(QUERYSUPPORT), MSG(GETHELP), MSG(GETLABEL),
    MSG(GETLABELENUM), MSG(OPENDS), MSG(CLOSEDS), MSG(DISABLEDS), MSG(ENABLEDS), MSG(ENABLEDSUIONLY), MSG(ENDXFER),
};
// clang-format on

std::string NameOf(const Names& names, TW_UINT16 number) {
    // A number without a name is still logged, as four hex digits or more: 26 gives 0x001A.
    return names.contains(number) ? names.at(number) : FormatString("0x%04X", number);
}

void AppendLine(const std::string& line) {
    // With append access alone every write lands at the end of the file, also when another process
    // has the log open, which the sharing flags allow.
    const UniqueHandle file = CreateFileUtf8(HomePath("virtual-scanner.log"), FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS);
    // If the log cannot be opened the line is dropped, and the call being traced goes on.
    if (file) WriteAll(file.get(), AsBytes(line + '\n'));
}

}  // namespace

void TraceCall(TW_UINT16 dat, TW_UINT16 msg, const void* data) {
    std::string line = NameOf(kDataNames, dat) + ' ' + NameOf(kMessageNames, msg);
    // The record comes straight from the application and may be null, in which case only the two
    // names are logged.
    if (dat == DAT_CAPABILITY && data) {
        const auto& capability = *static_cast<const TW_CAPABILITY*>(data);
        line += FormatString(" 0x%04X", capability.Cap);
        // What a driver is sent says something of the application: the container that it chose.
        if (msg == MSG_SET) line += ' ' + NameOf(kContainerNames, capability.ConType);
    }
    AppendLine(line);
}

void TraceFailure(TW_UINT16 condition) {
    AppendLine(FormatString("! condition %d", condition));
}
