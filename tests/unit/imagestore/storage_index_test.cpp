/*
 * Pins down the JSON form of the storage index, from one stored sample that the tests parse, alter
 * and write back. Parsing has to give the expected fields, and writing has to give the same text
 * byte for byte. Altered copies show which gaps are filled for an older version and which values
 * make the parser refuse the whole index.
 */
#include "imagestore/storage_index.h"

#include <gtest/gtest.h>

#include "foundation/json.h"

namespace {

// Members stand in sorted order because the written text is compared as a whole. The sample also
// holds a repeated page in imageOrders, a page without bitmap fields, and metadata with a
// backslash, a line break and a NUL, which must all survive.
constexpr std::string_view kStoredIndex =
    R"({"IV":"MDEyMzQ1Njc4OWFiY2RlZg==","imageInfos":{)"
    R"("a1":{"bitDepth":8,"compressType":1,"compression":"0","encryptType":1,"height":3508,"important":"2","planes":1,)"
    R"("size":"40","sizeImage":"4000000000","timestamp":1700000000000,"type":"image/dib","used":"256","width":2480,)"
    R"("xppm":11811,"yppm":7874},)"
    R"("b2":{"compressType":0,"encryptType":1,"timestamp":0,"type":"application/pdf"}},)"
    R"("imageOrders":["b2","a1","b2"],"key":"MDEyMzQ1Njc4OWFiY2RlZmdoaWprbG1ub3BxcnN0dXY=",)"
    R"("metadata":"{\"a\":\"\\\n\u0000\"}","version":2})";

Json::Value StoredIndex() {
    return ParseJsonString(kStoredIndex).value();
}

TEST(StorageIndex, ReadsAndWritesTheStoredForm) {
    const StorageIndex index = ParseStorageIndex(StoredIndex()).value();
    EXPECT_EQ(AsText(index.key.tweak), "0123456789abcdef");
    const BITMAPINFOHEADER& header = index.imageInfos.at("a1").header;
    EXPECT_EQ(header.biWidth, 2480);
    EXPECT_EQ(header.biYPelsPerMeter, 7874);
    EXPECT_EQ(header.biClrUsed, 256u);
    EXPECT_EQ(SerializeStorageIndex(index), kStoredIndex);
}

TEST(StorageIndex, RecordsOfOtherVersionsAreEncipheredDibs) {
    Json::Value root = StoredIndex();
    root["version"] = 1;
    root["imageInfos"].removeMember("b2");
    for (const char* member : {"type", "compressType", "encryptType"}) {
        root["imageInfos"]["a1"].removeMember(member);
    }
    const StoragePageInfo page = ParseStorageIndex(root).value().imageInfos.at("a1");
    EXPECT_EQ(page.type, kDibPageType);
    EXPECT_EQ(page.compressType, 1);
    EXPECT_EQ(page.encryptType, 1);

    // Page a1 is still in the tree here: version 0 parses without failure but yields no pages.
    root["version"] = 0;
    EXPECT_TRUE(ParseStorageIndex(root).value().imageInfos.empty());
}

TEST(StorageIndex, RefusesMembersOfTheWrongType) {
    // Numbers sit just past their range: 1 << 31 is one more than a signed 32-bit width holds, and
    // 4294967296 one more than an unsigned size. A number for size fails too, since that member is
    // stored as a string.
    const std::pair<const char*, Json::Value> faults[] = {
        {".version", "2"},
        {".key", 1},
        {".imageOrders[1]", 1},
        {".imageInfos", Json::arrayValue},
        {".imageInfos.a1", "page"},
        {".imageInfos.a1.width", Json::Int64{1} << 31},
        {".imageInfos.a1.timestamp", "1"},
        {".imageInfos.a1.size", 40},
        {".imageInfos.a1.used", "many"},
        {".imageInfos.a1.sizeImage", "4294967296"},
        {".imageInfos.b2.encryptType", Json::nullValue},
    };
    for (const auto& [path, value] : faults) {
        Json::Value root = StoredIndex();
        Json::Path(path).make(root) = value;
        EXPECT_FALSE(ParseStorageIndex(root)) << path;
    }
    EXPECT_FALSE(ParseStorageIndex(Json::arrayValue));
}

}  // namespace
