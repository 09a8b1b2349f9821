#include "addons/barcode/barcode_reader.h"

#include <gmock/gmock.h>

#include "imageio/image_operator.h"
#include "support/service_home.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;
using namespace std::literals;

namespace {

class BarcodeReader : public testing::Test {
protected:
    void UseModule(std::string_view name) {
        home.Write("HalvorineBarcodeReaderx64.dll", ReadTestFile(JoinPath(GetThisModuleFolder(), name)));
    }

    static GlobalBlock Page(int width) { return MakeSolidDib(width, 3, kWhite); }

    std::string TiffOfWidths(std::initializer_list<int> widths) {
        CImageOperator pages;
        for (const int width : widths) {
            pages.AddImage({Page(width)});
        }
        return files.Write("pages.tif", AsText(pages.SaveAsTIFFToMemory(kAllImages, 0)));
    }

    ServiceHome home;
    TempFolder files;  // a page's, which nothing of the home is
    CBarcodeReader reader;
};

TEST_F(BarcodeReader, PassesTheQueryOnAndTrustsNoCountOfTheAnswer) {
    UseModule("doubles\\odd_recognition_module.dll");
    EXPECT_THAT(reader.ReadDib(Page(9), {{1, 2, 3, 4}, 5, 6}).value,
                ElementsAre(FieldsAre(9, " 1 1 2 3 4 5 6", IsEmpty())));
    EXPECT_THAT(reader.ReadDib(Page(9), {}).value, ElementsAre(FieldsAre(9, " 1 0 0 -1 -1 0 240", IsEmpty())));
    EXPECT_EQ(reader.ReadDib(Page(9).bytes().first(50), {}).code, ErrorCode::ValueOutOfRange);
}

TEST_F(BarcodeReader, JoinsThePagesOfAFileUntilTheModuleFails) {
    UseModule("doubles\\odd_recognition_module.dll");
    home.Install("QVCodecx64.dll");

    const auto joined = reader.ReadFile(TiffOfWidths({7, 1, 8}), "", {});
    EXPECT_TRUE(joined);
    EXPECT_THAT(joined.value,
                ElementsAre(FieldsAre(7, testing::StartsWith(" 0 "), IsEmpty()), testing::Field(&SBarcode::format, 8)));

    EXPECT_EQ(reader.ReadFile(TiffOfWidths({7, 2, 8}), "", {}).code, ErrorCode::BarcodeFailed);
    EXPECT_EQ(reader.GetErrorString(), "Nothing found");
    EXPECT_LT(ToInt(reader.ReadFile(home.Path("missing.tif"), "", {}).code), 0);
}

TEST_F(BarcodeReader, ServesTheOtherGenerationAndFreesWhatItGets) {
    UseModule("doubles\\kqz_module.dll");
    EXPECT_EQ(reader.ReadFile("damaged", "", {}).code, ErrorCode::BarcodeFailed);
    EXPECT_EQ(reader.GetErrorString(), "Failed to read barcode (unreadable)");
    const auto blank = reader.ReadFile("blank", "", {});
    EXPECT_TRUE(blank && blank.value.empty());

    const auto corners = ElementsAre(FieldsAre(1, 2), FieldsAre(3, 4), FieldsAre(5, 6), FieldsAre(7, 8));
    EXPECT_THAT(reader.ReadDib(Page(9), {}).value,
                ElementsAre(FieldsAre(2048, "text", corners), FieldsAre(-3, "a\0b"s, testing::SizeIs(4))))
        << reader.GetErrorString();
}

TEST_F(BarcodeReader, SaysWhatIsMissing) {
    EXPECT_EQ(reader.ReadDib(Page(9), {}).code, ErrorCode::BarcodeFailed);
    EXPECT_EQ(reader.GetErrorString(),
              "Failed to load " + home.Path("HalvorineBarcodeReaderx64.dll") + ". The file is missing.");

    UseModule("QVCodecx64.dll");
    EXPECT_EQ(reader.ReadDib(Page(9), {}).code, ErrorCode::BarcodeFailed);
    EXPECT_EQ(reader.GetErrorString(), "Failed to GetProcAddress Barcode");
}

}  // namespace
