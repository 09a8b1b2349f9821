#include "host/barcode_service.h"

#include <gmock/gmock.h>

#include "foundation/json_members.h"
#include "support/test_dib.h"

namespace {

// "Hi" in Code 128, between its quiet zones.
constexpr std::string_view kModules = "00000000001101001000011000101000100001101001001111010011000111010110000000000";

int FetchForOurPage(const char*, const char*, const char* url, HostImageRecord* record, uint32_t* type) {
    const std::string_view origin(static_cast<const char*>(record->data), record->size);
    if (origin != "http://page" || *type != HostImageOriginal) return 0;

    const bool blank = url == std::string_view("blank");
    GlobalBlock dib = MakeColorDib(3 * kModules.size(), 20,
                                   [&](int x, int) { return !blank && kModules[x / 3] == '1' ? kBlack : kWhite; });
    record->size = static_cast<uint32_t>(dib.size());
    record->data = dib.release();
    return 1;
}

Json::Value Ask(const std::string& url, const char* origin = "http://page") {
    const std::string request = R"({"method": "ReadBarcode", "parameter": [4000, ")" + url + R"(", ""]})";
    return ParseJsonObject(
        AnswerBarcodeRequest({.request = request.c_str(), .origin = origin, .fetch = FetchForOurPage}));
}

TEST(BarcodeService, ReadsTheImageThatItFetches) {
    const Json::Value found = Ask("barcode")["textResults"];
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]["text"], "Hi");
    EXPECT_EQ(found[0]["formatName"], "CODE_128");
    EXPECT_EQ(found[0]["points"][2]["y"], 19);

    EXPECT_EQ(SerializeJson(Ask("blank")), R"({"textResults":[]})");
    EXPECT_EQ(Ask("barcode", "http://other")["exception"], -1035);
}

}  // namespace
