// record-reader packets|states|tokens|indexes HOME: lets the library read records that somebody else has damaged.
//
// A record travels as [u32 size][form][bytes]. The program writes a u32 count and so many samples. Then it reads
// records until its input ends, and answers each with a byte: 1 when the library took it, else 0.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <map>
#include <optional>

#include "foundation/text_encoding.h"
#include "reader.h"
#include "service/environment.h"

namespace {

const std::map<std::wstring, std::unique_ptr<RecordReader> (*)()> kKinds = {
    {L"packets", MakePacketReader},
    {L"states", MakeStateReader},
    {L"tokens", MakeTokenReader},
    {L"indexes", MakeIndexReader},
};

void Write(ByteView bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void WriteSamples(const std::vector<Record>& samples) {
    Write(BytesOf(static_cast<uint32_t>(samples.size())));
    for (const Record& sample : samples) {
        Write(BytesOf(static_cast<uint32_t>(sample.bytes.size())));
        Write(AsBytes(sample.form + sample.bytes));
    }
}

std::optional<Record> ReadRecord() {
    uint32_t size = 0;
    if (std::fread(&size, sizeof size, 1, stdin) != 1) return std::nullopt;
    Record record{static_cast<char>(std::getchar()), std::string(size, '\0')};
    if (std::fread(record.bytes.data(), 1, size, stdin) != size) return std::nullopt;
    return record;
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments) {
    if (argumentCount != 3 || !kKinds.contains(arguments[1])) return 2;
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    InitServiceEnvironmentIn(WStringToUtf8(arguments[2]) + '\\');

    const std::unique_ptr<RecordReader> reader = kKinds.at(arguments[1])();
    WriteSamples(reader->MakeSamples());
    while (const std::optional<Record> record = ReadRecord()) {
        Write(BytesOf(reader->Read(*record)));
    }
    return 0;
}
