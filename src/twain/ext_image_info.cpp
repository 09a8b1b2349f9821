#include "twain/ext_image_info.h"

#include <algorithm>
#include <map>
#include <vector>

#include "foundation/log.h"
#include "foundation/string_utils.h"
#include "twain/constant_names.h"
#include "twain/twain_base.h"

namespace {

// Far beyond any real page. The count sizes the second request.
constexpr uint32_t kMaxBarcodes = 1024;

// The length stands right before the text, which it cuts up.
constexpr TW_UINT16 kBarcodeInfoIds[] = {TWEI_BARCODETYPE, TWEI_BARCODETEXTLENGTH, TWEI_BARCODETEXT,      TWEI_BARCODEX,
                                         TWEI_BARCODEY,    TWEI_BARCODEROTATION,   TWEI_BARCODECONFIDENCE};

struct SBarcodeField {
    TW_UINT16 id;
    uint32_t SScannedBarcode::*field;
};

constexpr SBarcodeField kBarcodeFields[] = {
    {TWEI_BARCODEX, &SScannedBarcode::x},
    {TWEI_BARCODEY, &SScannedBarcode::y},
    {TWEI_BARCODETYPE, &SScannedBarcode::type},
    {TWEI_BARCODECONFIDENCE, &SScannedBarcode::confidence},
    {TWEI_BARCODEROTATION, &SScannedBarcode::rotation},
    {TWEI_BARCODETEXTLENGTH, &SScannedBarcode::textLength},
};

bool IsBarcodeInfoId(TW_UINT16 id) {
    return std::ranges::find(kBarcodeInfoIds, id) != std::end(kBarcodeInfoIds);
}

std::vector<TW_UINT16> ShortExtInfoIds() {
    return {TWEI_PIXELFLAVOR,    TWEI_ENDORSEDTEXT, TWEI_BOOKNAME, TWEI_CHAPTERNUMBER,
            TWEI_DOCUMENTNUMBER, TWEI_PAGENUMBER,   TWEI_PAGESIDE, TWEI_CAMERA,
            TWEI_FRAMENUMBER,    TWEI_FRAME,        TWEI_MAGTYPE,  TWEI_MAGDATA};
}

std::vector<TW_UINT16> FullExtInfoIds() {
    std::vector<TW_UINT16> ids = {TWEI_BOOKNAME,    TWEI_CHAPTERNUMBER, TWEI_DOCUMENTNUMBER, TWEI_PAGENUMBER,
                                  TWEI_PAGESIDE,    TWEI_CAMERA,        TWEI_FRAMENUMBER,    TWEI_FRAME,
                                  TWEI_PIXELFLAVOR, TWEI_ENDORSEDTEXT,  TWEI_MAGTYPE,        TWEI_MAGDATA};
    for (TW_UINT16 id = TWEI_DESHADETOP; id <= TWEI_FORMVERTDOCOFFSET; ++id) {
        ids.push_back(id);
    }
    for (TW_UINT16 id = TWEI_DESHADECOUNT; id <= TWEI_SKEWWINDOWY4; ++id) {
        ids.push_back(id);
    }
    ids.insert(ids.end(), {TWEI_ICCPROFILE, TWEI_LASTSEGMENT, TWEI_SEGMENTNUMBER, TWEI_FILESYSTEMSOURCE,
                           TWEI_IMAGEMERGED, TWEI_MAGDATALENGTH, TWEI_PAPERCOUNT, TWEI_PRINTERTEXT});
    return ids;
}

std::optional<std::vector<TW_UINT16>> SupportedExtInfoIds(const CSourceChannel& source) {
    const auto list = source.AskCap(ICAP_SUPPORTEDEXTIMAGEINFO, MSG_GET);
    if (!list || list->ConType() != TWON_ARRAY || list->ItemType() != TWTY_UINT16) return std::nullopt;

    std::vector<TW_UINT16> ids;
    for (uint32_t i = 0; i < list->Count(); ++i) {
        const auto id = static_cast<TW_UINT16>(list->Item(i).Bits());
        if (id != TWEI_BARCODECOUNT && !IsBarcodeInfoId(id)) ids.push_back(id);
    }
    return ids;
}

std::vector<TW_UINT16> WantedIds(const CSourceChannel& source, uint32_t options) {
    if (options & TransferOption::kSupportedExtInfo) {
        if (auto ids = SupportedExtInfoIds(source)) return *ids;
    }
    if (options & TransferOption::kShortExtInfo) return ShortExtInfoIds();
    if (options & TransferOption::kFullExtInfo) return FullExtInfoIds();
    return {};
}

// Has the source fill in the entries.
bool Ask(const CSourceChannel& source, std::vector<TW_INFO>& infos) {
    constexpr size_t kHeaderSize = offsetof(TW_EXTIMAGEINFO, Info);
    const size_t infosSize = infos.size() * sizeof(TW_INFO);
    const auto count = static_cast<TW_UINT32>(infos.size());

    std::vector<uint8_t> request(sizeof(TW_EXTIMAGEINFO) + infosSize);
    std::ranges::copy(BytesOf(count), request.begin());
    const MutableByteView entries(reinterpret_cast<uint8_t*>(infos.data()), infosSize);
    std::ranges::copy(entries, request.begin() + kHeaderSize);
    if (source.Call(DG_IMAGE, DAT_EXTIMAGEINFO, MSG_GET, request.data()) != TWRC_SUCCESS) return false;
    std::copy_n(request.begin() + kHeaderSize, infosSize, entries.begin());
    return true;
}

// The answered entries, and the owner of the memory that the source allocated for them.
class CAnswers {
public:
    explicit CAnswers(std::vector<TW_INFO> infos) : m_infos(std::move(infos)) {
        // By handle, as a source may give one block to several entries.
        for (const TW_INFO& info : m_infos) {
            if (info.ReturnCode == TWRC_SUCCESS && !IsInline(info))
                m_blocks.try_emplace(HandleOf(info), HandleOf(info));
        }
    }

    const std::vector<TW_INFO>& Infos() const { return m_infos; }

    bool IsUnavailable(TW_UINT16 id) const {
        return std::ranges::any_of(m_infos, [id](const TW_INFO& info) {
            return info.InfoID == id && info.ReturnCode == TWRC_DATANOTAVAILABLE;
        });
    }

    // Where an entry's data lies; empty when it failed or its block is none.
    ByteView Data(const TW_INFO& info) const {
        if (info.ReturnCode != TWRC_SUCCESS) return {};
        if (IsInline(info)) return BytesOf(info).subspan(offsetof(TW_INFO, Item));
        return m_blocks.at(HandleOf(info)).Bytes();
    }

    // Zeros when there is no data; fewer than NumItems when the block is too short for them.
    std::vector<uint32_t> Integers(const TW_INFO& info) const {
        const ByteView data = Data(info);
        if (data.empty() || !IsIntegerType(info.ItemType)) return std::vector<uint32_t>(info.NumItems);

        const size_t size = TwainTypeSize(info.ItemType);
        std::vector<uint32_t> values(std::min<size_t>(info.NumItems, data.size() / size));
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = STwainItem{info.ItemType, data.subspan(i * size)}.Bits();
        }
        return values;
    }

    // A string up to its terminator; anything else whole.
    std::string_view Text(const TW_INFO& info) const {
        const std::string_view bytes = AsText(Data(info));
        return IsStringType(info.ItemType) ? FixedText(bytes) : bytes;
    }

private:
    static bool IsInline(const TW_INFO& info) {
        return info.ItemType <= TWTY_FIX32 && TwainTypeSize(info.ItemType) * info.NumItems <= sizeof(TW_UINT32);
    }
    static TW_HANDLE HandleOf(const TW_INFO& info) { return reinterpret_cast<TW_HANDLE>(info.Item); }

    std::vector<TW_INFO> m_infos;
    std::map<TW_HANDLE, CDriverBlock> m_blocks;
};

// The request has a group of entries for each barcode. Some sources answer each group with the values of one
// barcode, others with those of all: filling every field from the front, until it is full, suits both.
class CBarcodeCollector {
public:
    CBarcodeCollector(const CAnswers& answers, std::vector<SScannedBarcode>& barcodes)
        : m_answers(answers), m_barcodes(barcodes) {}

    void Read(const TW_INFO& info, const TW_INFO* previous) {
        if (info.InfoID != TWEI_BARCODETEXT) return ReadNumbers(info);
        const bool backToBack = info.ItemType == TWTY_HANDLE && previous &&
                                previous->InfoID == TWEI_BARCODETEXTLENGTH && info.NumItems != 0 &&
                                info.NumItems == previous->NumItems;
        if (backToBack) return ReadTexts(m_answers.Text(info), m_answers.Integers(*previous));

        if (m_answers.Data(info).empty()) return;
        const std::string_view text = m_answers.Text(info);
        AddText(text.substr(0, text.find_last_not_of('\0') + 1));
    }

private:
    void ReadNumbers(const TW_INFO& info) {
        const SBarcodeField* kind = std::ranges::find(kBarcodeFields, info.InfoID, &SBarcodeField::id);
        LogTrace("barcode info type index:%d", static_cast<int>(kind - kBarcodeFields));
        for (const uint32_t value : m_answers.Integers(info)) {
            if (SScannedBarcode* barcode = Next(info.InfoID)) barcode->*kind->field = value;
        }
    }

    void ReadTexts(std::string_view texts, const std::vector<uint32_t>& lengths) {
        for (const uint32_t length : lengths) {
            const std::string_view text = texts.substr(0, length);
            AddText(text);
            texts.remove_prefix(text.size());
        }
    }

    void AddText(std::string_view text) {
        SScannedBarcode* barcode = Next(TWEI_BARCODETEXT);
        if (!barcode) return;
        barcode->text = text.substr(0, SScannedBarcode::kMaxText);
        LogTrace("barcode text:%s, index:%td, len:%zu\r\n", barcode->text.c_str(), barcode - m_barcodes.data(),
                 barcode->text.size());
    }

    SScannedBarcode* Next(TW_UINT16 id) {
        size_t& filled = m_filled[id];
        return filled < m_barcodes.size() ? &m_barcodes[filled++] : nullptr;
    }

    const CAnswers& m_answers;
    std::vector<SScannedBarcode>& m_barcodes;
    std::map<TW_UINT16, size_t> m_filled;
};

void ReadMagnetic(const CAnswers& answers, const TW_INFO& info, SExtImageInfo& result) {
    if (info.InfoID == TWEI_MAGTYPE) {
        const std::vector<uint32_t> types = answers.Integers(info);
        result.magType = static_cast<uint16_t>(types.empty() ? info.Item : types.back());
        LogTrace("MagType:%d, index:%zu\r\n", result.magType, std::max<size_t>(types.size(), 1) - 1);
    } else if (IsStringType(info.ItemType) || info.ItemType == TWTY_HANDLE) {
        result.magData = answers.Text(info);
        LogTrace("MagData size:%zu\r\n", result.magData.size());
    }
}

SExtInfoItem ReadOtherItem(const CAnswers& answers, const TW_INFO& info) {
    SExtInfoItem item = {
        ExtImageInfoIdToName(info.InfoID).value_or(FormatString("ExtImageInfo ID:0x%04X", info.InfoID)),
        ExtInfoKind::Failure};
    if (info.ReturnCode == TWRC_DATANOTAVAILABLE) {
        item.bytes = "Data Not Available";
    } else if (info.ReturnCode != TWRC_SUCCESS) {
        item.bytes = FormatString("Unknown failure %d", info.ReturnCode);
    } else if (IsIntegerType(info.ItemType)) {
        const std::vector<uint32_t> values = answers.Integers(info);
        item.kind = ExtInfoKind::Integers;
        item.integers.assign(values.begin(), values.end());
    } else if (info.ItemType == TWTY_FRAME) {
        item.kind = ExtInfoKind::Frame;
        item.frame = STwainItem{TWTY_FRAME, answers.Data(info)}.Frame();
    } else if (IsStringType(info.ItemType)) {
        item.kind = ExtInfoKind::Text;
        item.bytes = answers.Data(info).empty() ? "not handle" : answers.Text(info);
    } else if (info.ItemType == TWTY_HANDLE) {
        item.kind = ExtInfoKind::Data;
        item.bytes = answers.Text(info);
    } else {
        item.bytes = FormatString("Unsupporetd Type: 0x%04X", info.ItemType);
    }
    return item;
}

void ReadAnswers(const CAnswers& answers, uint32_t barcodeCount, SExtImageInfo& result) {
    if (!answers.IsUnavailable(TWEI_BARCODETEXT)) result.barcodes.resize(barcodeCount);
    const bool hasMagneticData = !answers.IsUnavailable(TWEI_MAGDATA);
    CBarcodeCollector barcodes(answers, result.barcodes);

    const std::vector<TW_INFO>& infos = answers.Infos();
    for (size_t i = 0; i < infos.size(); ++i) {
        const TW_INFO& info = infos[i];
        LogTrace("image info index:%zu infoID:0x%04X returnCode:%d itemtype:0x%04X itemnums:%d\r\n", i, info.InfoID,
                 info.ReturnCode, info.ItemType, info.NumItems);
        if (info.ReturnCode == TWRC_INFONOTSUPPORTED) continue;

        if (IsBarcodeInfoId(info.InfoID)) {
            barcodes.Read(info, i > 0 ? &infos[i - 1] : nullptr);
        } else if (info.InfoID == TWEI_MAGTYPE || info.InfoID == TWEI_MAGDATA) {
            if (hasMagneticData) ReadMagnetic(answers, info, result);
        } else {
            result.others.push_back(ReadOtherItem(answers, info));
        }
    }
}

// The entries that ask for the barcodes which the source has counted: the count again, then a group for each.
std::vector<TW_INFO> BarcodeRequest(TW_INFO count) {
    if (count.ReturnCode != TWRC_SUCCESS) return {};
    const auto stated = static_cast<uint32_t>(count.Item);
    LogTrace("Barcode count %u\r\n", stated);
    count.Item = stated == TWON_DONTCARE32 ? 0 : std::min(stated, kMaxBarcodes);

    std::vector<TW_INFO> infos = {count};
    for (size_t barcode = 0; barcode < count.Item; ++barcode) {
        for (const TW_UINT16 id : kBarcodeInfoIds) {
            infos.push_back({id});
        }
    }
    return infos;
}

}  // namespace

SExtImageInfo ReadExtImageInfo(const CSourceChannel& source, uint32_t transferOptions) {
    LogTrace("GetImageExtInfoInner\r\n");
    std::vector<TW_INFO> count = {{TWEI_BARCODECOUNT, TWTY_UINT32}};
    if (!Ask(source, count)) {
        LogTrace("DAT_EXTIMAGEINFO not supported\r\n");
        return {};
    }
    const std::vector<TW_INFO> barcodeInfos = BarcodeRequest(count.front());
    LogTrace("How many infos %zu\r\n", barcodeInfos.size());

    std::vector<TW_INFO> infos;
    for (const TW_UINT16 id : WantedIds(source, transferOptions)) {
        infos.push_back({id});
    }
    infos.insert(infos.end(), barcodeInfos.begin(), barcodeInfos.end());
    LogTrace("How many infos1 %zu\r\n", infos.size());

    SExtImageInfo result = {.valid = true};
    if (Ask(source, infos)) {
        const auto barcodeCount = static_cast<uint32_t>(barcodeInfos.size() / std::size(kBarcodeInfoIds));
        ReadAnswers(CAnswers(std::move(infos)), barcodeCount, result);
    } else {
        LogTrace("DAT_EXTIMAGEINFO 2 not supported\r\n");
    }
    return result;
}
