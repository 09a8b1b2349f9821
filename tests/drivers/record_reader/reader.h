// One kind of record that the library reads from a peer or from the disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/bytes.h"

// The form says which of its kind a record is. Records of the form kJsonForm are JSON text.
struct Record {
    char form;
    std::string bytes;
};

inline constexpr char kJsonForm = 'J';

class RecordReader {
public:
    virtual ~RecordReader() = default;

    // Sound records, as the library writes them.
    virtual std::vector<Record> MakeSamples() = 0;
    // Hands a record to the library and uses what that makes of it. False when it was refused.
    virtual bool Read(const Record& record) = 0;
};

std::unique_ptr<RecordReader> MakePacketReader();
std::unique_ptr<RecordReader> MakeStateReader();
std::unique_ptr<RecordReader> MakeTokenReader();
std::unique_ptr<RecordReader> MakeIndexReader();
