/*
 * Compares the JSON texts whole, so the order of the keys, the six decimals and the absence of
 * spaces are all part of what is checked. The first test goes through a client, which builds its
 * answer from the bitmap header when the source left no record. The other two call the generators
 * directly with records filled in by hand.
 */
#include "client/image_info_json.h"
#include "operations_fixture.h"

namespace {

TEST(ImageInfoJson, WithoutTheSourcesRecordTheHeaderGivesTheShortForm) {
    TestOperations operations;
    operations.Add(MakeNoiseDib(21, 9, 8));
    EXPECT_EQ(operations.GetImageInfoJson(kNoImage, 0), R"({"imageInfo":{},"extendedImageInfo":{}})");

    // Sets an unrelated error first: asking for the information must neither clear nor replace it.
    operations.Fail(ErrorCode::PaperJam);
    EXPECT_EQ(operations.GetImageInfoJson(0, 0),
              R"({"imageId":0,"imageInfo":{"XResolution":300.000000,"YResolution":300.000000,"ImageWidth":21,)"
              R"("ImageLength":9,"BitsPerPixel":8},"extendedImageInfo":{}})");
    EXPECT_EQ(operations.GetErrorCode(), ErrorCode::PaperJam);
}

TEST(ImageInfoJson, TheSourcesRecordGivesTheLongForm) {
    // Only three bit depths are given, yet BitsPerSample is written with all eight entries, the
    // rest as 0.
    const SImageInfo info{200, 100.5, 17, 22, 3, {8, 8, 8}, 24, false, TWPT_RGB, TWCP_NONE};
    EXPECT_EQ(GenerateImageInfoInJson(info, {{0, 0.5, 8.5, 11}, 1, 2, 3}),
              R"({"XResolution":200.000000,"YResolution":100.500000,"ImageWidth":17,"ImageLength":22,)"
              R"("BitsPerPixel":24,"SamplesPerPixel":3,"BitsPerSample":[8,8,8,0,0,0,0,0],"Planar":false,"PixelType":2,)"
              R"("Compression":0,"ImageLayout":{"Frame":{"Left":0.000000,"Top":0.500000,"Right":8.500000,)"
              R"("Bottom":11.000000},"DocumentNumber":1,"PageNumber":2,"FrameNumber":3}})");
}

TEST(ImageInfoJson, WhatThePaperSaysIsEscapedOrEncoded) {
    using enum ExtInfoKind;
    // The barcode's text holds quotes and a backslash that would end the JSON string early if they
    // were not escaped. Its first six numbers are x, y, type, confidence, rotation and length; the
    // length is written as given, 6, although the text has 8 characters.
    const SExtImageInfo info{
        .valid = true,
        .barcodes = {{1, 2, 3, 4, 5, 6, R"(","x":"\)"}},
        .magType = 1,
        .magData = "12\r",
        .others = {{"A", Integers},
                   {"B", Integers, {-7}},
                   {"C", Integers, {1, 2}},
                   {.name = "D", .kind = Frame, .frame = {1, 2, 3, 4}},
                   {.name = "E", .kind = Text, .bytes = "\xE9"},
                   {.name = "F", .kind = Failure, .bytes = "no"},
                   {.name = "G", .kind = Data}},
    };
    // Text holding a control character ("12\r") or a byte that is not valid UTF-8 (E9) is written
    // as Base64 and flagged BINARY. Integers are written by their count: none gives 0, one a plain
    // number, several an array.
    EXPECT_EQ(GenerateExtImageInfoInJson(info),
              R"({"barcode":[{"TWEI_BARCODETYPE":3,"TWEI_BARCODETEXTLENGTH":6,"TWEI_BARCODEX":1,"TWEI_BARCODEY":2,)"
              R"("TWEI_BARCODEROTATION":5,"TWEI_BARCODECONFIDENCE":4,"BINARY":false,)"
              R"("TWEI_BARCODETEXT":"\",\"x\":\"\\"}],)"
              R"("others":{"TWEI_MAGTYPE":1,"TWEI_MAGDATA":{"BINARY":true,"VALUE":"MTIN"},"A":0,"B":-7,"C":[1,2],)"
              R"("D":[1.000000,2.000000,3.000000,4.000000],"E":{"BINARY":true,"Error":false,"VALUE":"6Q=="},)"
              R"("F":{"BINARY":false,"Error":true,"VALUE":"no"},"G":{"BINARY":false,"VALUE":""}}})");
}

}  // namespace
