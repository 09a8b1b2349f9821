// A small TWAIN data source manager: one application at a time for each source, all on one thread, no dialog.
// See docs/virtual-scanner.md.
#include <corvantis/twain.h>
#include <json/value.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>

#include "../home.h"
#include "foundation/files.h"
#include "foundation/folders.h"
#include "foundation/handles.h"
#include "foundation/json.h"
#include "foundation/paths.h"
#include "foundation/string_utils.h"
#include "foundation/text_encoding.h"

extern "C" __declspec(dllexport) TW_UINT16 TW_CALLINGSTYLE
    DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

namespace {

struct SSource {
    UniqueModule module;
    DSENTRYPROC entry = nullptr;
    TW_IDENTITY identity = {};
    bool open = false;
    std::deque<TW_UINT16> notices = {};  // sent by the source and not yet fetched by the application
};

// The home of the simulators, which the tests may name; the sources of this bitness are in SourcesIn(it).
std::string SourceFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = ::GetEnvironmentVariableW(L"TWAIN_SOURCE_FOLDER", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? WStringToUtf8({folder, length}) : SimulatorHome();
}

// Posted to the application's window for each notice, so that its loop comes round and asks for it.
UINT WakeMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TwainManagerNotice");
    return message;
}

// The memory functions that a source gets, in the calling convention of the entry points.
TW_HANDLE TW_CALLINGSTYLE Allocate(TW_UINT32 size) {
    return ::GlobalAlloc(GPTR, size);
}

void TW_CALLINGSTYLE Free(TW_HANDLE handle) {
    ::GlobalFree(handle);
}

TW_MEMREF TW_CALLINGSTYLE Lock(TW_HANDLE handle) {
    return ::GlobalLock(handle);
}

void TW_CALLINGSTYLE Unlock(TW_HANDLE handle) {
    ::GlobalUnlock(handle);
}

TW_ENTRYPOINT EntryPoints() {
    return {sizeof(TW_ENTRYPOINT), DSM_Entry, Allocate, Free, Lock, Unlock};
}

// One application's connection, from MSG_OPENDSM to MSG_CLOSEDSM.
class CConnection {
public:
    explicit CConnection(HWND window) : m_window(window) {}

    bool HasOpenSource() const { return std::ranges::any_of(m_sources, &SSource::open); }

    TW_UINT16 Fail(TW_UINT16 condition) {
        m_condition = condition;
        return TWRC_FAILURE;
    }

    TW_UINT16 CallManager(TW_IDENTITY& app, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        if (!data) return Fail(TWCC_BADVALUE);
        if (dat == DAT_STATUS && msg == MSG_GET) return ReportStatus(data);
        if (dat == DAT_IDENTITY) return Identity(app, msg, *static_cast<TW_IDENTITY*>(data));
        if (dat != DAT_ENTRYPOINT || msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        *static_cast<TW_ENTRYPOINT*>(data) = EntryPoints();
        return TWRC_SUCCESS;
    }

    TW_UINT16 CallSource(TW_IDENTITY& app, const TW_IDENTITY& dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         void* data) {
        SSource* source = FindOpen(dest);
        if (!source) return dat == DAT_STATUS && data ? ReportStatus(data) : Fail(TWCC_BADDEST);
        if (dat == DAT_EVENT && data && DeliverNotice(*source, *static_cast<TW_EVENT*>(data))) return TWRC_DSEVENT;

        const TW_UINT16 returnCode = source->entry(&app, dg, dat, msg, data);
        if (msg == MSG_DISABLEDS && returnCode == TWRC_SUCCESS) source->notices.clear();
        return returnCode;
    }

    TW_UINT16 QueueNotice(const TW_IDENTITY& sender, TW_UINT16 notice) {
        SSource* source = FindOpen(sender);
        if (!source) return TWRC_FAILURE;
        source->notices.push_back(notice);
        ::PostMessageW(m_window, WakeMessage(), 0, 0);
        return TWRC_SUCCESS;
    }

private:
    TW_UINT16 ReportStatus(void* data) {
        *static_cast<TW_STATUS*>(data) = {std::exchange(m_condition, TWCC_SUCCESS)};
        return TWRC_SUCCESS;
    }

    static bool DeliverNotice(SSource& source, TW_EVENT& event) {
        const auto* message = static_cast<const MSG*>(event.pEvent);
        if (source.notices.empty() || !message || message->message != WakeMessage()) return false;
        event.TWMessage = source.notices.front();
        source.notices.pop_front();
        return true;
    }

    TW_UINT16 Identity(TW_IDENTITY& app, TW_UINT16 msg, TW_IDENTITY& identity) {
        if (m_sources.empty()) LoadSources(app);
        switch (msg) {
        case MSG_GETFIRST: m_next = 0; return m_sources.empty() ? Fail(TWCC_NODS) : Next(identity);
        case MSG_GETNEXT: return Next(identity);
        case MSG_GETDEFAULT: return Describe(FindByName(""), identity);
        case MSG_USERSELECT: return UserSelect(identity);
        case MSG_OPENDS: return Open(app, identity);
        case MSG_CLOSEDS: return Close(app, identity);
        default: return Fail(TWCC_BADPROTOCOL);
        }
    }

    void LoadSources(TW_IDENTITY& app) {
        const std::string folder = SourcesIn(SourceFolder());
        std::vector<SFolderEntry> files = ListFolder(folder);
        std::ranges::sort(files, {}, &SFolderEntry::name);
        for (const SFolderEntry& file : files) {
            if (!EndsWith(file.name, ".ds", Case::Insensitive)) continue;
            SSource source = {UniqueModule(::LoadLibraryW(ToWidePath(JoinPath(folder, file.name)).c_str()))};
            if (source.module) source.entry = GetModuleEntry<DSENTRYPROC>(source.module.get(), "DS_Entry");
            if (!source.entry ||
                source.entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &source.identity) != TWRC_SUCCESS) {
                continue;
            }
            source.identity.Id = static_cast<TW_UINT32>(m_sources.size() + 1);
            m_sources.push_back(std::move(source));
        }
    }

    // No name means the default source, which is the first.
    SSource* FindByName(std::string_view name) {
        const auto found = std::ranges::find_if(m_sources, [name](const SSource& source) {
            return name.empty() || FixedText(source.identity.ProductName) == name;
        });
        return found == m_sources.end() ? nullptr : &*found;
    }

    SSource* FindOpen(const TW_IDENTITY& identity) {
        const size_t index = identity.Id - 1;
        return index < m_sources.size() && m_sources[index].open ? &m_sources[index] : nullptr;
    }

    TW_UINT16 Describe(const SSource* source, TW_IDENTITY& identity) {
        if (!source) return Fail(TWCC_NODS);
        identity = source->identity;
        return TWRC_SUCCESS;
    }

    TW_UINT16 Next(TW_IDENTITY& identity) {
        return m_next < m_sources.size() ? Describe(&m_sources[m_next++], identity) : TWRC_ENDOFLIST;
    }

    TW_UINT16 UserSelect(TW_IDENTITY& identity) {
        const std::string settings = ReadWholeFile(JoinPath(SourceFolder(), "virtual-scanner.json")).value_or("");
        const Json::Value root = ParseJsonString(settings).value_or(Json::Value());
        const bool scripted = root.isObject() && root["userSelects"].isString();
        const SSource* source = FindByName(scripted ? Utf8ToAnsiString(root["userSelects"].asString()) : "");
        return source || !scripted ? Describe(source, identity) : TWRC_CANCEL;
    }

    TW_UINT16 Open(TW_IDENTITY& app, TW_IDENTITY& identity) {
        SSource* source = FindByName(FixedText(identity.ProductName));
        if (!source) return Fail(TWCC_NODS);
        if (source->open) return Fail(TWCC_SEQERROR);

        if (source->identity.SupportedGroups & DF_DS2) {
            TW_ENTRYPOINT entryPoints = EntryPoints();
            source->entry(&app, DG_CONTROL, DAT_ENTRYPOINT, MSG_SET, &entryPoints);
        }
        source->open = Forward(app, *source, MSG_OPENDS);
        return source->open ? Describe(source, identity) : TWRC_FAILURE;
    }

    TW_UINT16 Close(TW_IDENTITY& app, const TW_IDENTITY& identity) {
        SSource* source = FindOpen(identity);
        if (!source) return Fail(TWCC_BADDEST);
        source->open = !Forward(app, *source, MSG_CLOSEDS);
        return source->open ? TWRC_FAILURE : TWRC_SUCCESS;
    }

    // The application called the manager, so it is the manager that it will ask why the source refused.
    bool Forward(TW_IDENTITY& app, SSource& source, TW_UINT16 msg) {
        TW_IDENTITY identity = source.identity;
        if (source.entry(&app, DG_CONTROL, DAT_IDENTITY, msg, &identity) == TWRC_SUCCESS) return true;
        TW_STATUS status = {TWCC_BUMMER};
        source.entry(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        m_condition = status.ConditionCode;
        return false;
    }

    HWND m_window;
    std::deque<SSource> m_sources;  // a source's Id is its position plus 1
    size_t m_next = 0;
    TW_UINT16 m_condition = TWCC_SUCCESS;
};

std::map<TW_UINT32, CConnection> g_connections;  // by the application's Id
TW_UINT32 g_lastAppId = 0;

CConnection* FindConnection(const TW_IDENTITY* app) {
    const auto found = app ? g_connections.find(app->Id) : g_connections.end();
    return found == g_connections.end() ? nullptr : &found->second;
}

TW_UINT16 OpenConnection(TW_IDENTITY& app, const HWND* parent) {
    app.Id = ++g_lastAppId;
    if (app.SupportedGroups & DF_APP2) app.SupportedGroups |= DF_DSM2;
    g_connections.try_emplace(TW_UINT32{app.Id}, parent ? *parent : nullptr);
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 TW_CALLINGSTYLE DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                    TW_MEMREF data) try {
    if (!origin) return TWRC_FAILURE;
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) return OpenConnection(*origin, static_cast<const HWND*>(data));

    // DAT_NULL goes the other way, from a source to its application.
    CConnection* connection = FindConnection(dat == DAT_NULL ? dest : origin);
    if (!connection) return TWRC_FAILURE;
    if (dat == DAT_NULL) return connection->QueueNotice(*origin, msg);
    if (dest) return connection->CallSource(*origin, *dest, dg, dat, msg, data);
    if (dat != DAT_PARENT || msg != MSG_CLOSEDSM) return connection->CallManager(*origin, dat, msg, data);

    if (connection->HasOpenSource()) return connection->Fail(TWCC_SEQERROR);
    g_connections.erase(TW_UINT32{origin->Id});
    return TWRC_SUCCESS;
} catch (const std::exception&) {
    CConnection* connection = FindConnection(origin);
    return connection ? connection->Fail(TWCC_LOWMEMORY) : TWRC_FAILURE;
}
