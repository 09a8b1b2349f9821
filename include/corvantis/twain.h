// The TWAIN interface as far as Corvantis, its manager and its virtual scanner speak it: the standard's records in
// the Windows layout of the bitness being built (packed to 2, pointers and handles at their native size), its entry
// points and its numbers, all under the standard's own names.
//
// The library and the simulators share this header, so a wrong figure here would pass every test and fail on every
// real scanner. Change nothing without the standard at hand.
#pragma once

#include <cstddef>
#include <cstdint>

using TW_INT8 = int8_t;
using TW_INT16 = int16_t;
using TW_INT32 = int32_t;
using TW_UINT8 = uint8_t;
using TW_UINT16 = uint16_t;
using TW_UINT32 = uint32_t;
using TW_BOOL = uint16_t;
using TW_UINTPTR = uintptr_t;
using TW_HANDLE = void*;  // global memory, or a window
using TW_MEMREF = void*;

// The entry points and memory functions of managers and sources are PASCAL (__stdcall) in 32-bit Windows; a 64-bit
// build has only the one convention.
#define TW_CALLINGSTYLE __stdcall

// A record's size in this build: the first figure in 64-bit Windows, the second in 32-bit Windows.
constexpr std::size_t TwainRecordSize(std::size_t x64, std::size_t x86) {
    // The test is a constant expression, so the choice is settled at compile time and costs
    // nothing at run time. TwainRecordSize(12, 8) is 12 where a pointer has 8 bytes, and 8
    // otherwise. It depends on pointer width alone, not on a compiler or platform macro.
    return sizeof(void*) == 8 ? x64 : x86;
}

// Texts are in the ANSI code page. Drivers do not always terminate them.
using TW_STR32 = char[34];
using TW_STR64 = char[66];
using TW_STR128 = char[130];
using TW_STR255 = char[256];
using TW_STR1024 = char[1026];

// ---- Records --------------------------------------------------------------------------------------------------------

#pragma pack(push, 2)

struct TW_FIX32 {
    // The value is Whole + Frac / 65536. Whole is signed and Frac is not, so the fraction is added
    // even to a negative number: 8.5 is Whole 8 and Frac 32768, while -1.5 is Whole -2 and Frac
    // 32768. Negating both halves separately gives a wrong result.
    TW_INT16 Whole;
    TW_UINT16 Frac;
};
// Two 16-bit halves need only 2-byte alignment, so the record fits the packing without a gap and
// can be copied to and from the 32-bit slots of a container bit for bit.
static_assert(sizeof(TW_FIX32) == 4);

// Holds four edges measured from the top left corner, not a position and a size: width is Right
// minus Left. The unit is the current ICAP_UNITS. A US Letter page in inches has Left and Top 0,
// Right 8.5 (Whole 8, Frac 32768) and Bottom 11.
struct TW_FRAME {
    TW_FIX32 Left;
    TW_FIX32 Top;
    TW_FIX32 Right;
    TW_FIX32 Bottom;
};
static_assert(sizeof(TW_FRAME) == 16);

// Describes the version of the application or source itself. The version of the protocol it speaks
// stands apart, in TW_IDENTITY::ProtocolMajor and ProtocolMinor.
struct TW_VERSION {
    TW_UINT16 MajorNum;
    TW_UINT16 MinorNum;
    // Takes a TWLG_ number, which is not a Windows language identifier: US English is 13 here and
    // 0x0409 in Windows.
    TW_UINT16 Language;
    TW_UINT16 Country;
    TW_STR32 Info;
};
// Four 16-bit numbers and a 34-byte text: 8 + 34 = 42.
static_assert(sizeof(TW_VERSION) == 42);

// Names one party of the conversation, and is passed as origin or dest in the entry points. The
// manager and the sources tell their partners apart by Id, so the same record, with the Id it was
// given, has to be used for later calls.
struct TW_IDENTITY {
    // Filled in by the manager when the application or the source is opened. The caller does not
    // choose it.
    TW_UINT32 Id;
    TW_VERSION Version;
    TW_UINT16 ProtocolMajor;
    TW_UINT16 ProtocolMinor;
    // Carries two sets of bits: DG_ groups in the low 16 bits and DF_ flags above them. Mask with
    // DG_MASK before treating the value as groups.
    TW_UINT32 SupportedGroups;
    TW_STR32 Manufacturer;
    TW_STR32 ProductFamily;
    TW_STR32 ProductName;
};
// 4 + 42 + 2 + 2 + 4 + 3 * 34 = 156. SupportedGroups lies at offset 50, which is no multiple of 4.
// With natural alignment it would move to 52 and the record would grow to 160, so the three names
// would be read two bytes off.
static_assert(sizeof(TW_IDENTITY) == 156);

// Carries one capability request: Cap says which capability, ConType which container layout, and
// hContainer holds the container. For a query the source allocates the container and the
// application frees it. For a set the application allocates it and frees it after the call.
struct TW_CAPABILITY {
    TW_UINT16 Cap;
    // One of TWON_ARRAY, TWON_ENUMERATION, TWON_ONEVALUE or TWON_RANGE. It has to be read before
    // the block is cast, because the four layouts agree only in their first field, ItemType.
    TW_UINT16 ConType;
    // A memory handle, not a pointer. It has to be locked to reach the container and unlocked
    // again before it is freed.
    TW_HANDLE hContainer;
};
// 2 + 2 + 8 = 12 in 64-bit Windows, with the handle at offset 4. Natural alignment would put it at
// offset 8 and make the record 16 bytes long.
static_assert(sizeof(TW_CAPABILITY) == TwainRecordSize(12, 8));

// The container for a single value. Item has room for 32 bits. A wider value, such as a TW_FRAME
// or a text, starts at Item and runs on past the declared end, so its block must be larger than
// sizeof: a frame takes 2 + 16 = 18 bytes.
struct TW_ONEVALUE {
    TW_UINT16 ItemType;
    // Read this through ItemType: a TW_FIX32 is here as raw bits, and a 16-bit type uses only the
    // low half on little-endian Windows.
    TW_UINT32 Item;
};
// The 6 bytes put Item at offset 2. Without the packing it would sit at offset 4.
static_assert(sizeof(TW_ONEVALUE) == 6);

// A list of allowed values with the current and the default one marked. The fields before the list
// take 2 + 3 * 4 = 14 bytes, and the items follow with no gap.
struct TW_ENUMERATION {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    // A zero-based position in ItemList, not the value itself, and likewise for DefaultIndex.
    // Check both against NumItems before using them: with NumItems 0 no index is valid.
    TW_UINT32 CurrentIndex;
    TW_UINT32 DefaultIndex;
    TW_UINT8 ItemList[1];  // the first of NumItems items, each of ItemType's size
};
// The list begins at offset 14. One byte of it makes 15, rounded up to 16 for alignment, so sizeof
// is not the size of the header. Three TW_UINT16 items need 14 + 3 * 2 = 20 bytes; size a block
// from offsetof(TW_ENUMERATION, ItemList).
static_assert(sizeof(TW_ENUMERATION) == 16);

// A list without a current or default mark, used where several values hold at once, as in
// CAP_SUPPORTEDCAPS. NumItems may be 0, and then nothing in ItemList may be read.
struct TW_ARRAY {
    TW_UINT16 ItemType;
    TW_UINT32 NumItems;
    TW_UINT8 ItemList[1];  // the first of NumItems items, each of ItemType's size
};
// 2 + 4 + 1 = 7, rounded up to 8, while the items start at offset 6. Four TW_UINT16 items
// therefore take 6 + 8 = 14 bytes. Adding the items to sizeof would count two bytes too many.
static_assert(sizeof(TW_ARRAY) == 8);

// Stands for the values MinValue, MinValue + StepSize and so on up to MaxValue. 50 to 600 in steps
// of 50 gives (600 - 50) / 50 + 1 = 12 values. Test StepSize for 0 before dividing by it.
struct TW_RANGE {
    TW_UINT16 ItemType;
    // The five 32-bit slots hold raw bits of ItemType, not plain integers. As a TW_FIX32 on
    // little-endian Windows, 1.5 is Whole 1 and Frac 0x8000, which reads as 0x80000001. Convert
    // before comparing or calculating.
    TW_UINT32 MinValue;
    TW_UINT32 MaxValue;
    TW_UINT32 StepSize;
    TW_UINT32 DefaultValue;
    // A value, unlike TW_ENUMERATION::CurrentIndex, which is a position.
    TW_UINT32 CurrentValue;
};
// 2 + 5 * 4 = 22, with MinValue at offset 2. Natural alignment would give 24.
static_assert(sizeof(TW_RANGE) == 22);

// Explains a failed call. After TWRC_FAILURE the caller fetches it with DAT_STATUS and MSG_GET,
// and should do so before the next operation, since the condition belongs to the latest failure.
struct TW_STATUS {
    // A TWCC_ number. It must not be compared with TWRC_ numbers: 2 is TWCC_LOWMEMORY here but
    // TWRC_CHECKSTATUS as a return code.
    TW_UINT16 ConditionCode;
    TW_UINT16 Data;
};
static_assert(sizeof(TW_STATUS) == 4);

// The argument of MSG_ENABLEDS, MSG_ENABLEDSUIONLY and MSG_DISABLEDS. It asks for the source's own
// window or for a scan without it.
struct TW_USERINTERFACE {
    // Whether a scan with ShowUI 0 is honoured depends on the source. CAP_UICONTROLLABLE tells
    // beforehand.
    TW_BOOL ShowUI;
    TW_BOOL ModalUI;
    TW_HANDLE hParent;
};
// Two 16-bit flags, then the window handle at offset 4 in both bitnesses: 4 + 8 = 12, or 4 + 4 =
// 8.
static_assert(sizeof(TW_USERINTERFACE) == TwainRecordSize(12, 8));

// Passes one window message through MSG_PROCESSEVENT. The application offers each message of its
// loop while the source is enabled. The return code says whether the source consumed it, and
// TWMessage whether it has something to tell.
struct TW_EVENT {
    // Points to the Windows MSG structure being offered. It is borrowed for the length of the
    // call.
    TW_MEMREF pEvent;
    // Filled in by the source with a number such as MSG_XFERREADY or MSG_CLOSEDSREQ, or MSG_NULL
    // when there is no news.
    TW_UINT16 TWMessage;
};
// 8 + 2 = 10 or 4 + 2 = 6. No padding follows TWMessage, whereas natural alignment would round the
// record up to 16 or 8.
static_assert(sizeof(TW_EVENT) == TwainRecordSize(10, 6));

// Tells after a transfer how many more are waiting. MSG_ENDXFER fills it in, and the transfer loop
// goes on until Count is 0.
struct TW_PENDINGXFERS {
    // 0xFFFF means that more images are coming but their number is not known, as with a loaded
    // feeder. Test for nonzero; do not use the value as a loop count or to size an array.
    TW_UINT16 Count;
    // 32 bits wide although the TWEJ_ values it takes are 16-bit constants.
    TW_UINT32 EOJ;
};
// EOJ follows at offset 2. Aligned to 4 it would be read from the wrong place and the record would
// have 8 bytes.
static_assert(sizeof(TW_PENDINGXFERS) == 6);

// Names the target of the next file transfer. It has to be set before DAT_IMAGEFILEXFER, which
// carries no file name itself.
struct TW_SETUPFILEXFER {
    TW_STR255 FileName;
    // A TWFF_ number, in the same numbering as ICAP_IMAGEFILEFORMAT.
    TW_UINT16 Format;
    // A Macintosh volume reference, without meaning on Windows.
    TW_INT16 VRefNum;
};
// 256 + 2 + 2 = 260. TW_STR255 has 256 bytes, so longer paths do not fit, and the terminating zero
// has to be counted in.
static_assert(sizeof(TW_SETUPFILEXFER) == 260);

// The source's limits for the buffer of a memory transfer. The application allocates a size from
// MinBufSize to MaxBufSize, and Preferred is the best choice.
struct TW_SETUPMEMXFER {
    TW_UINT32 MinBufSize;
    // May be TWON_DONTCARE32 when the source sets no limit. That is a marker and not a size to
    // allocate.
    TW_UINT32 MaxBufSize;
    TW_UINT32 Preferred;
};
static_assert(sizeof(TW_SETUPMEMXFER) == 12);

// Describes one buffer. Flags decides how TheMem is to be read and who frees it, so it has to be
// examined before TheMem is used.
struct TW_MEMORY {
    TW_UINT32 Flags;
    TW_UINT32 Length;
    // A plain address with TWMF_POINTER, but a handle that must be locked first with TWMF_HANDLE.
    TW_MEMREF TheMem;
};
// 4 + 4 + 8 = 16 or 4 + 4 + 4 = 12. This record would have the same size without the packing, but
// its place inside TW_IMAGEMEMXFER would not be the same.
static_assert(sizeof(TW_MEMORY) == TwainRecordSize(16, 12));

// One strip or tile of an image. The application supplies Memory, and the source fills the buffer
// and reports in the other fields what part of the image it holds. The call is repeated until the
// return code is TWRC_XFERDONE.
struct TW_IMAGEMEMXFER {
    TW_UINT16 Compression;
    // The distance from one row to the next in the buffer, which can exceed the bytes of the
    // pixels. A row of 2550 pixels at 24 bits holds 7650 bytes; rounded to a multiple of 4 it
    // would take 7652. Step through rows by this figure, not by Columns.
    TW_UINT32 BytesPerRow;
    TW_UINT32 Columns;
    // The rows in this buffer only. The image height is the sum over the strips of one image,
    // which matters when TW_IMAGEINFO could not tell the length beforehand.
    TW_UINT32 Rows;
    TW_UINT32 XOffset;
    TW_UINT32 YOffset;
    // The bytes of this buffer that are valid. It can be less than Memory.Length, above all in the
    // last strip, and the rest of the buffer must not be read as image data.
    TW_UINT32 BytesWritten;
    TW_MEMORY Memory;
};
// The fields before Memory take 2 + 6 * 4 = 26 bytes, then come 16 or 12. In a 64-bit build the
// pointer in Memory therefore lies at offset 34, which is not a multiple of 8.
static_assert(sizeof(TW_IMAGEMEMXFER) == TwainRecordSize(42, 38));

// Describes the image about to be transferred, read once a transfer is ready. It may differ from
// the negotiated settings, so buffers and file headers should follow these figures.
struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    // Signed because -1 stands for a size that is not known before the scan. The same holds for
    // ImageLength. Test for it before multiplying.
    TW_INT32 ImageWidth;
    TW_INT32 ImageLength;
    TW_INT16 SamplesPerPixel;
    // Has eight places, of which only the first SamplesPerPixel count. 24-bit colour has
    // SamplesPerPixel 3, the entries 8, 8, 8 and BitsPerPixel 24.
    TW_INT16 BitsPerSample[8];
    TW_INT16 BitsPerPixel;
    // Nonzero when the samples are stored plane by plane and not together for each pixel.
    TW_BOOL Planar;
    // A TWPT_ number. It is signed here while the TWPT_ constants are unsigned, but their values
    // from 0 to 16 compare correctly.
    TW_INT16 PixelType;
    TW_UINT16 Compression;
};
// 4 + 4 + 4 + 4 + 2 + 16 + 5 * 2 - 2 = 42, the four fields after BitsPerSample taking 8. The
// 32-bit sizes would otherwise force the total up to 44.
static_assert(sizeof(TW_IMAGEINFO) == 42);

// Says which part of the page is scanned. Frame is both the setting an application makes and the
// answer it reads back, since a source may adjust the request to what it can do.
struct TW_IMAGELAYOUT {
    TW_FRAME Frame;
    TW_UINT32 DocumentNumber;
    TW_UINT32 PageNumber;
    TW_UINT32 FrameNumber;
};
// 16 + 3 * 4 = 28.
static_assert(sizeof(TW_IMAGELAYOUT) == 28);

// One entry of a palette. What the three channels mean depends on TW_PALETTE8::PaletteType: with
// TWPA_RGB they are red, green and blue, in this order, whereas a Windows RGBQUAD starts with
// blue.
struct TW_ELEMENT8 {
    TW_UINT8 Index;
    TW_UINT8 Channel1;
    TW_UINT8 Channel2;
    TW_UINT8 Channel3;
};
static_assert(sizeof(TW_ELEMENT8) == 4);

// The colours of a palette image. The table has a fixed size however many colours are used.
struct TW_PALETTE8 {
    // The number of valid entries in Colors, 256 at most. Entries beyond it have no meaning. Check
    // the limit before using the number as a loop bound.
    TW_UINT16 NumColors;
    TW_UINT16 PaletteType;
    TW_ELEMENT8 Colors[256];
};
// 2 + 2 + 256 * 4 = 1028.
static_assert(sizeof(TW_PALETTE8) == 1028);

// One question and its answer about the last image. The application sets InfoID, and the source
// fills in the rest.
struct TW_INFO {
    TW_UINT16 InfoID;
    TW_UINT16 ItemType;
    TW_UINT16 NumItems;
    // Each entry has its own result, such as TWRC_INFONOTSUPPORTED or TWRC_DATANOTAVAILABLE. The
    // call as a whole can succeed while single entries hold nothing, so check this before Item.
    TW_UINT16 ReturnCode;
    // Holds the data itself if all of it fits in a pointer's width, otherwise a handle to memory
    // that the application frees. Two TW_UINT32 items are 8 bytes: they are inline in a 64-bit
    // build, but behind a handle in a 32-bit build.
    TW_UINTPTR Item;
};
// 4 * 2 + 8 = 16 or 4 * 2 + 4 = 12.
static_assert(sizeof(TW_INFO) == TwainRecordSize(16, 12));

// A list of questions of variable length, which the application allocates in one block. For n
// entries it takes 4 + n * sizeof(TW_INFO): three need 52 bytes in a 64-bit build and 40 in a
// 32-bit one.
struct TW_EXTIMAGEINFO {
    TW_UINT32 NumInfos;
    TW_INFO Info[1];  // the first of NumInfos
};
// Info starts at offset 4 in both bitnesses. In a 64-bit build natural alignment would move it to
// 8 and make the record 24 bytes long.
static_assert(sizeof(TW_EXTIMAGEINFO) == TwainRecordSize(20, 16));

// A source's settings as one opaque block, which can be stored and handed back to the same source
// later. The contents belong to the source and are not to be interpreted.
struct TW_CUSTOMDSDATA {
    // The valid length in bytes. Store this many and not the size of the global block, which
    // Windows may round up.
    TW_UINT32 InfoLength;
    TW_HANDLE hData;
};
static_assert(sizeof(TW_CUSTOMDSDATA) == TwainRecordSize(12, 8));

// "DSM_Entry" of the manager and "DS_Entry" of a source. `dest` is null for a call to the manager itself.
using DSMENTRYPROC = TW_UINT16(TW_CALLINGSTYLE*)(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat,
                                                 TW_UINT16 msg, TW_MEMREF data);
using DSENTRYPROC = TW_UINT16(TW_CALLINGSTYLE*)(TW_IDENTITY* origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                TW_MEMREF data);
using DSM_MEMALLOCATE = TW_HANDLE(TW_CALLINGSTYLE*)(TW_UINT32 size);
using DSM_MEMFREE = void(TW_CALLINGSTYLE*)(TW_HANDLE handle);
using DSM_MEMLOCK = TW_MEMREF(TW_CALLINGSTYLE*)(TW_HANDLE handle);
using DSM_MEMUNLOCK = void(TW_CALLINGSTYLE*)(TW_HANDLE handle);

// The functions of a version 2 manager, obtained with DAT_ENTRYPOINT. When it is present, handles
// exchanged with a source have to be allocated, locked and freed through it, so that both sides
// use the same memory functions.
struct TW_ENTRYPOINT {
    // The size of the record in bytes, set before the call that asks for it.
    TW_UINT32 Size;
    DSMENTRYPROC DSM_Entry;
    DSM_MEMALLOCATE DSM_MemAllocate;
    DSM_MEMFREE DSM_MemFree;
    DSM_MEMLOCK DSM_MemLock;
    DSM_MEMUNLOCK DSM_MemUnlock;
};
// 4 + 5 * 8 = 44 or 4 + 5 * 4 = 24. The function pointers start at offset 4, directly after Size;
// in a 64-bit build natural alignment would insert four bytes and shift all five.
static_assert(sizeof(TW_ENTRYPOINT) == TwainRecordSize(44, 24));

#pragma pack(pop)

// ---- The protocol ---------------------------------------------------------------------------------------------------

// Data groups
inline constexpr TW_UINT32 DG_CONTROL = 0x0001;
// Groups are single bits, so that SupportedGroups can hold several: DG_CONTROL with DG_IMAGE is
// 0x0003. As the dg argument of a call, exactly one is passed.
inline constexpr TW_UINT32 DG_IMAGE = 0x0002;
inline constexpr TW_UINT32 DG_AUDIO = 0x0004;
// Covers the low half of SupportedGroups. An application with DG_CONTROL, DG_IMAGE and DF_APP2 has
// 0x20000003, and the mask leaves 0x0003.
inline constexpr TW_UINT32 DG_MASK = 0xFFFF;

// Flags that share TW_IDENTITY::SupportedGroups with the data groups
inline constexpr TW_UINT32 DF_DSM2 = 0x10000000;
// Set by an application that can work with a version 2 manager. It has to stand in the identity
// before MSG_OPENDSM; the manager answers by setting DF_DSM2 there, and only then can
// DAT_ENTRYPOINT be asked for.
inline constexpr TW_UINT32 DF_APP2 = 0x20000000;
// The same declaration on the side of a source.
inline constexpr TW_UINT32 DF_DS2 = 0x40000000;

// Data argument types
inline constexpr TW_UINT16 DAT_NULL = 0x0000;
// DAT_ and MSG_ constants have the same type, so the compiler does not notice when the two
// arguments are swapped. Their ranges overlap too: 0x0102 is both DAT_IMAGELAYOUT and
// MSG_CLOSEDSREQ.
inline constexpr TW_UINT16 DAT_CAPABILITY = 0x0001;
// Goes with TW_EVENT and MSG_PROCESSEVENT.
inline constexpr TW_UINT16 DAT_EVENT = 0x0002;
inline constexpr TW_UINT16 DAT_IDENTITY = 0x0003;
// Opens and closes the manager. The data argument is the address of the parent window's handle,
// not the handle itself.
inline constexpr TW_UINT16 DAT_PARENT = 0x0004;
inline constexpr TW_UINT16 DAT_PENDINGXFERS = 0x0005;
inline constexpr TW_UINT16 DAT_SETUPMEMXFER = 0x0006;
inline constexpr TW_UINT16 DAT_SETUPFILEXFER = 0x0007;
// Goes to the manager with dest null when a call to the manager failed, and to the source when a
// call to the source failed.
inline constexpr TW_UINT16 DAT_STATUS = 0x0008;
inline constexpr TW_UINT16 DAT_USERINTERFACE = 0x0009;
// Chooses between image and audio transfer. The data argument is a TW_UINT32 with a DG_ value.
inline constexpr TW_UINT16 DAT_XFERGROUP = 0x000A;
inline constexpr TW_UINT16 DAT_TWUNKIDENTITY = 0x000B;  // retired
inline constexpr TW_UINT16 DAT_CUSTOMDSDATA = 0x000C;
inline constexpr TW_UINT16 DAT_DEVICEEVENT = 0x000D;
inline constexpr TW_UINT16 DAT_FILESYSTEM = 0x000E;
inline constexpr TW_UINT16 DAT_PASSTHRU = 0x000F;
inline constexpr TW_UINT16 DAT_CALLBACK = 0x0010;
inline constexpr TW_UINT16 DAT_STATUSUTF8 = 0x0011;
inline constexpr TW_UINT16 DAT_CALLBACK2 = 0x0012;
inline constexpr TW_UINT16 DAT_METRICS = 0x0013;
inline constexpr TW_UINT16 DAT_TWAINDIRECT = 0x0014;
// The high byte 0x01 marks image data here, but the number does not replace the dg argument, which
// is passed separately.
inline constexpr TW_UINT16 DAT_IMAGEINFO = 0x0101;
inline constexpr TW_UINT16 DAT_IMAGELAYOUT = 0x0102;
inline constexpr TW_UINT16 DAT_IMAGEMEMXFER = 0x0103;
// The data argument is the address of a handle. On Windows the source puts a device-independent
// bitmap there, which the application has to free.
inline constexpr TW_UINT16 DAT_IMAGENATIVEXFER = 0x0104;
// Takes no record. Where the image goes was said earlier through DAT_SETUPFILEXFER.
inline constexpr TW_UINT16 DAT_IMAGEFILEXFER = 0x0105;
inline constexpr TW_UINT16 DAT_CIECOLOR = 0x0106;
inline constexpr TW_UINT16 DAT_GRAYRESPONSE = 0x0107;
inline constexpr TW_UINT16 DAT_RGBRESPONSE = 0x0108;
inline constexpr TW_UINT16 DAT_JPEGCOMPRESSION = 0x0109;
inline constexpr TW_UINT16 DAT_PALETTE8 = 0x010A;
inline constexpr TW_UINT16 DAT_EXTIMAGEINFO = 0x010B;
inline constexpr TW_UINT16 DAT_FILTER = 0x010C;
inline constexpr TW_UINT16 DAT_AUDIOFILEXFER = 0x0201;
inline constexpr TW_UINT16 DAT_AUDIOINFO = 0x0202;
inline constexpr TW_UINT16 DAT_AUDIONATIVEXFER = 0x0203;
inline constexpr TW_UINT16 DAT_SETUPFILEXFER2 = 0x0301;  // retired
// The 0x04 range mixes groups: DAT_ICCPROFILE belongs to DG_IMAGE but DAT_ENTRYPOINT to
// DG_CONTROL. Do not derive the group from the number.
inline constexpr TW_UINT16 DAT_ICCPROFILE = 0x0401;
inline constexpr TW_UINT16 DAT_IMAGEMEMFILEXFER = 0x0402;
inline constexpr TW_UINT16 DAT_ENTRYPOINT = 0x0403;
// Numbers from 0x8000 up belong to the maker of a source. What they mean depends on which source
// is open.
inline constexpr TW_UINT16 DAT_CUSTOMBASE = 0x8000;

// Messages
inline constexpr TW_UINT16 MSG_NULL = 0x0000;
// For a capability this asks for the current value together with the allowed ones, so the answer
// may come in different containers. MSG_GETCURRENT and MSG_GETDEFAULT ask for one aspect only.
inline constexpr TW_UINT16 MSG_GET = 0x0001;
inline constexpr TW_UINT16 MSG_GETCURRENT = 0x0002;
inline constexpr TW_UINT16 MSG_GETDEFAULT = 0x0003;
inline constexpr TW_UINT16 MSG_GETFIRST = 0x0004;
inline constexpr TW_UINT16 MSG_GETNEXT = 0x0005;
// A source may accept a value close to the one asked for and answer TWRC_CHECKSTATUS. Read the
// value back in that case.
inline constexpr TW_UINT16 MSG_SET = 0x0006;
// For a capability this restores the default. With DAT_PENDINGXFERS it has another effect: it
// throws away the transfers still waiting.
inline constexpr TW_UINT16 MSG_RESET = 0x0007;
inline constexpr TW_UINT16 MSG_QUERYSUPPORT = 0x0008;
inline constexpr TW_UINT16 MSG_GETHELP = 0x0009;
inline constexpr TW_UINT16 MSG_GETLABEL = 0x000A;
inline constexpr TW_UINT16 MSG_GETLABELENUM = 0x000B;
inline constexpr TW_UINT16 MSG_SETCONSTRAINT = 0x000C;
// Travels from the source to the application, as do the next three. It means that the first image
// can be fetched, and DAT_IMAGEINFO is of use from here on.
inline constexpr TW_UINT16 MSG_XFERREADY = 0x0101;
// The user closed the source's window. The application answers with MSG_DISABLEDS; the source does
// not disable itself.
inline constexpr TW_UINT16 MSG_CLOSEDSREQ = 0x0102;
inline constexpr TW_UINT16 MSG_CLOSEDSOK = 0x0103;
inline constexpr TW_UINT16 MSG_DEVICEEVENT = 0x0104;
inline constexpr TW_UINT16 MSG_CHECKSTATUS = 0x0201;  // retired
// The opening calls nest: MSG_OPENDSM, MSG_OPENDS, MSG_ENABLEDS. They are undone in reverse, with
// MSG_DISABLEDS, MSG_CLOSEDS and MSG_CLOSEDSM. A call out of order fails with TWCC_SEQERROR.
inline constexpr TW_UINT16 MSG_OPENDSM = 0x0301;
inline constexpr TW_UINT16 MSG_CLOSEDSM = 0x0302;
inline constexpr TW_UINT16 MSG_OPENDS = 0x0401;
inline constexpr TW_UINT16 MSG_CLOSEDS = 0x0402;
inline constexpr TW_UINT16 MSG_USERSELECT = 0x0403;
inline constexpr TW_UINT16 MSG_DISABLEDS = 0x0501;
inline constexpr TW_UINT16 MSG_ENABLEDS = 0x0502;
inline constexpr TW_UINT16 MSG_ENABLEDSUIONLY = 0x0503;
inline constexpr TW_UINT16 MSG_PROCESSEVENT = 0x0601;
// Acknowledges a finished image and moves on to the next one. It is needed after each transfer,
// also after the last and after a cancelled one, or the source stays in its transfer state.
inline constexpr TW_UINT16 MSG_ENDXFER = 0x0701;
// Ends feeding while letting images already scanned be fetched, unlike MSG_RESET, which discards
// them.
inline constexpr TW_UINT16 MSG_STOPFEEDER = 0x0702;
inline constexpr TW_UINT16 MSG_CHANGEDIRECTORY = 0x0801;
inline constexpr TW_UINT16 MSG_CREATEDIRECTORY = 0x0802;
inline constexpr TW_UINT16 MSG_DELETE = 0x0803;
inline constexpr TW_UINT16 MSG_FORMATMEDIA = 0x0804;
inline constexpr TW_UINT16 MSG_GETCLOSE = 0x0805;
inline constexpr TW_UINT16 MSG_GETFIRSTFILE = 0x0806;
inline constexpr TW_UINT16 MSG_GETINFO = 0x0807;
inline constexpr TW_UINT16 MSG_GETNEXTFILE = 0x0808;
inline constexpr TW_UINT16 MSG_RENAME = 0x0809;
inline constexpr TW_UINT16 MSG_COPY = 0x080A;
inline constexpr TW_UINT16 MSG_AUTOMATICCAPTUREDIRECTORY = 0x080B;
inline constexpr TW_UINT16 MSG_PASSTHRU = 0x0901;
// Lets the source deliver MSG_XFERREADY and its like through a function of the application and not
// through the message loop.
inline constexpr TW_UINT16 MSG_REGISTER_CALLBACK = 0x0902;
inline constexpr TW_UINT16 MSG_INVOKE_CALLBACK = 0x0903;  // retired
inline constexpr TW_UINT16 MSG_RESETALL = 0x0A01;
inline constexpr TW_UINT16 MSG_SETTASK = 0x0B01;
inline constexpr TW_UINT16 MSG_CUSTOMBASE = 0x8000;

// Return codes
inline constexpr TW_UINT16 TWRC_SUCCESS = 0;
// The only one of these codes that calls for a DAT_STATUS query. A test for "not TWRC_SUCCESS" is
// no test for failure, because several codes below report normal outcomes.
inline constexpr TW_UINT16 TWRC_FAILURE = 1;
// The operation was carried out, but not exactly as asked.
inline constexpr TW_UINT16 TWRC_CHECKSTATUS = 2;
// The user, or the source on the user's behalf, gave up. A transfer answered this way still has to
// be closed with MSG_ENDXFER.
inline constexpr TW_UINT16 TWRC_CANCEL = 3;
// The source consumed the message, so the application must not translate or dispatch it as well.
// After TWRC_NOTDSEVENT it has to do so.
inline constexpr TW_UINT16 TWRC_DSEVENT = 4;
inline constexpr TW_UINT16 TWRC_NOTDSEVENT = 5;
// The success code for a complete image. In a memory transfer TWRC_SUCCESS means that a strip
// arrived and more follow, and this code comes with the last strip, whose data still has to be
// used.
inline constexpr TW_UINT16 TWRC_XFERDONE = 6;
// Ends an enumeration by MSG_GETFIRST and MSG_GETNEXT. It is not an error.
inline constexpr TW_UINT16 TWRC_ENDOFLIST = 7;
// Seen in TW_INFO::ReturnCode for a single entry, like the next code.
inline constexpr TW_UINT16 TWRC_INFONOTSUPPORTED = 8;
inline constexpr TW_UINT16 TWRC_DATANOTAVAILABLE = 9;
inline constexpr TW_UINT16 TWRC_BUSY = 10;
inline constexpr TW_UINT16 TWRC_SCANNERLOCKED = 11;
inline constexpr TW_UINT16 TWRC_CUSTOMBASE = 0x8000;

// Condition codes
inline constexpr TW_UINT16 TWCC_SUCCESS = 0;
// A general failure for which the source gives no closer reason.
inline constexpr TW_UINT16 TWCC_BUMMER = 1;
inline constexpr TW_UINT16 TWCC_LOWMEMORY = 2;
inline constexpr TW_UINT16 TWCC_NODS = 3;
inline constexpr TW_UINT16 TWCC_MAXCONNECTIONS = 4;
inline constexpr TW_UINT16 TWCC_OPERATIONERROR = 5;
inline constexpr TW_UINT16 TWCC_BADCAP = 6;
// The numbering leaves out 7 and 8, so a table of texts must be looked up by number and not by
// position in this list.
inline constexpr TW_UINT16 TWCC_BADPROTOCOL = 9;
inline constexpr TW_UINT16 TWCC_BADVALUE = 10;
// The call came in the wrong state, for example a transfer before the source was enabled.
inline constexpr TW_UINT16 TWCC_SEQERROR = 11;
inline constexpr TW_UINT16 TWCC_BADDEST = 12;
// The source does not know the capability at all. TWCC_CAPBADOPERATION means that it knows it but
// not this message, and TWCC_CAPSEQERROR that another setting stands in the way at the moment.
inline constexpr TW_UINT16 TWCC_CAPUNSUPPORTED = 13;
inline constexpr TW_UINT16 TWCC_CAPBADOPERATION = 14;
inline constexpr TW_UINT16 TWCC_CAPSEQERROR = 15;
inline constexpr TW_UINT16 TWCC_DENIED = 16;
inline constexpr TW_UINT16 TWCC_FILEEXISTS = 17;
inline constexpr TW_UINT16 TWCC_FILENOTFOUND = 18;
inline constexpr TW_UINT16 TWCC_NOTEMPTY = 19;
inline constexpr TW_UINT16 TWCC_PAPERJAM = 20;
inline constexpr TW_UINT16 TWCC_PAPERDOUBLEFEED = 21;
inline constexpr TW_UINT16 TWCC_FILEWRITEERROR = 22;
inline constexpr TW_UINT16 TWCC_CHECKDEVICEONLINE = 23;
inline constexpr TW_UINT16 TWCC_INTERLOCK = 24;
inline constexpr TW_UINT16 TWCC_DAMAGEDCORNER = 25;
inline constexpr TW_UINT16 TWCC_FOCUSERROR = 26;
inline constexpr TW_UINT16 TWCC_DOCTOOLIGHT = 27;
inline constexpr TW_UINT16 TWCC_DOCTOODARK = 28;
inline constexpr TW_UINT16 TWCC_NOMEDIA = 29;
inline constexpr TW_UINT16 TWCC_CUSTOMBASE = 0x8000;

// Containers, "don't care" values and the protocol version
inline constexpr TW_UINT32 TWON_DONTCARE32 = 0xFFFFFFFF;
// The prefix covers unrelated kinds of numbers, listed here by value. TWON_PROTOCOLMINOR and
// TWON_ONEVALUE are both 5 and are told apart only by where they are used.
inline constexpr TW_UINT16 TWON_PROTOCOLMAJOR = 2;
// This and the three other container kinds are the values of TW_CAPABILITY::ConType.
inline constexpr TW_UINT16 TWON_ARRAY = 3;
inline constexpr TW_UINT16 TWON_ENUMERATION = 4;
inline constexpr TW_UINT16 TWON_PROTOCOLMINOR = 5;
inline constexpr TW_UINT16 TWON_ONEVALUE = 5;
inline constexpr TW_UINT16 TWON_RANGE = 6;
inline constexpr TW_UINT16 TWON_DSMCODEID = 63;
// The three "don't care" values fit fields of 8, 16 and 32 bits. Choose by the width of the field:
// a TW_UINT32 set to TWON_DONTCARE16 holds 65535, which reads as a real number.
inline constexpr TW_UINT8 TWON_DONTCARE8 = 0xFF;
inline constexpr TW_UINT16 TWON_DSMID = 461;
inline constexpr TW_UINT16 TWON_ICONID = 962;
inline constexpr TW_UINT16 TWON_DONTCARE16 = 0xFFFF;

// Item types
inline constexpr TW_UINT16 TWTY_INT8 = 0;
// The type number says how wide each item of a container is: 1 byte for the 8-bit types, 2 for the
// 16-bit ones, 4 for the 32-bit ones. The numbers are not themselves sizes.
inline constexpr TW_UINT16 TWTY_INT16 = 1;
inline constexpr TW_UINT16 TWTY_INT32 = 2;
inline constexpr TW_UINT16 TWTY_UINT8 = 3;
inline constexpr TW_UINT16 TWTY_UINT16 = 4;
inline constexpr TW_UINT16 TWTY_UINT32 = 5;
// Two bytes like TW_BOOL, not the four of a Windows BOOL nor the single byte of a C++ bool. A
// wrong stride would misread each item after the first.
inline constexpr TW_UINT16 TWTY_BOOL = 6;
inline constexpr TW_UINT16 TWTY_FIX32 = 7;
// 16 bytes, so a single frame outgrows both TW_ONEVALUE::Item and TW_INFO::Item.
inline constexpr TW_UINT16 TWTY_FRAME = 8;
// The item is as wide as its array type, 34 bytes for TW_STR32, however short the text is. The
// second item of a list begins at 34, not after the first zero.
inline constexpr TW_UINT16 TWTY_STR32 = 9;
inline constexpr TW_UINT16 TWTY_STR64 = 10;
inline constexpr TW_UINT16 TWTY_STR128 = 11;
inline constexpr TW_UINT16 TWTY_STR255 = 12;
inline constexpr TW_UINT16 TWTY_STR1024 = 13;  // retired
inline constexpr TW_UINT16 TWTY_UNI512 = 14;   // retired
// As wide as a pointer, so its size differs between the bitnesses.
inline constexpr TW_UINT16 TWTY_HANDLE = 15;

// Operations that a capability supports
inline constexpr TW_UINT32 TWQC_GET = 0x0001;
// MSG_QUERYSUPPORT returns these bits combined. A capability that can only be read might report
// TWQC_GET, TWQC_GETDEFAULT and TWQC_GETCURRENT, 0x000D.
inline constexpr TW_UINT32 TWQC_SET = 0x0002;
inline constexpr TW_UINT32 TWQC_GETDEFAULT = 0x0004;
// The bits do not follow the MSG_ numbers: MSG_GETCURRENT is 2 but this bit is the fourth. Map one
// to the other by name and not by shifting.
inline constexpr TW_UINT32 TWQC_GETCURRENT = 0x0008;
inline constexpr TW_UINT32 TWQC_RESET = 0x0010;
inline constexpr TW_UINT32 TWQC_SETCONSTRAINT = 0x0020;
inline constexpr TW_UINT32 TWQC_CONSTRAINABLE = 0x0040;  // retired
inline constexpr TW_UINT32 TWQC_GETHELP = 0x0100;
inline constexpr TW_UINT32 TWQC_GETLABEL = 0x0200;
inline constexpr TW_UINT32 TWQC_GETLABELENUM = 0x0400;

// Ownership and kind of a TW_MEMORY
inline constexpr TW_UINT32 TWMF_APPOWNS = 0x0001;
// Flags combines one owner (the first three bits) with one kind (the last two). A buffer that the
// application owns and passes by address has TWMF_APPOWNS and TWMF_POINTER, 0x0009.
inline constexpr TW_UINT32 TWMF_DSMOWNS = 0x0002;
inline constexpr TW_UINT32 TWMF_DSOWNS = 0x0004;
inline constexpr TW_UINT32 TWMF_POINTER = 0x0008;
inline constexpr TW_UINT32 TWMF_HANDLE = 0x0010;

// ---- Capabilities and image information -----------------------------------------------------------------------------

// General capabilities
inline constexpr TW_UINT16 CAP_XFERCOUNT = 0x0001;
inline constexpr TW_UINT16 CAP_AUTHOR = 0x1000;
inline constexpr TW_UINT16 CAP_CAPTION = 0x1001;
// Has to be on before CAP_FEEDERLOADED, CAP_AUTOFEED and the other feeder settings mean anything,
// so set it first.
inline constexpr TW_UINT16 CAP_FEEDERENABLED = 0x1002;
// A state to read, not a setting. Whether the answer reflects real paper depends on
// CAP_PAPERDETECTABLE.
inline constexpr TW_UINT16 CAP_FEEDERLOADED = 0x1003;
inline constexpr TW_UINT16 CAP_TIMEDATE = 0x1004;
// A TW_ARRAY of TW_UINT16 capability numbers. It can hold numbers that are not in this header,
// such as those from CAP_CUSTOMBASE up.
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPS = 0x1005;
inline constexpr TW_UINT16 CAP_EXTENDEDCAPS = 0x1006;
inline constexpr TW_UINT16 CAP_AUTOFEED = 0x1007;
inline constexpr TW_UINT16 CAP_CLEARPAGE = 0x1008;
inline constexpr TW_UINT16 CAP_FEEDPAGE = 0x1009;
inline constexpr TW_UINT16 CAP_REWINDPAGE = 0x100A;
inline constexpr TW_UINT16 CAP_INDICATORS = 0x100B;
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPSEXT = 0x100C;  // retired
inline constexpr TW_UINT16 CAP_PAPERDETECTABLE = 0x100D;
inline constexpr TW_UINT16 CAP_UICONTROLLABLE = 0x100E;
inline constexpr TW_UINT16 CAP_DEVICEONLINE = 0x100F;
inline constexpr TW_UINT16 CAP_AUTOSCAN = 0x1010;
inline constexpr TW_UINT16 CAP_THUMBNAILSENABLED = 0x1011;
// Tells what kind of duplex the device has, as a TWDX_ number. The switch that turns it on is
// CAP_DUPLEXENABLED.
inline constexpr TW_UINT16 CAP_DUPLEX = 0x1012;
inline constexpr TW_UINT16 CAP_DUPLEXENABLED = 0x1013;
inline constexpr TW_UINT16 CAP_ENABLEDSUIONLY = 0x1014;
// Says whether the source supports DAT_CUSTOMDSDATA, and so whether its settings can be saved and
// restored.
inline constexpr TW_UINT16 CAP_CUSTOMDSDATA = 0x1015;
inline constexpr TW_UINT16 CAP_ENDORSER = 0x1016;
inline constexpr TW_UINT16 CAP_JOBCONTROL = 0x1017;
inline constexpr TW_UINT16 CAP_ALARMS = 0x1018;
inline constexpr TW_UINT16 CAP_ALARMVOLUME = 0x1019;
inline constexpr TW_UINT16 CAP_AUTOMATICCAPTURE = 0x101A;
inline constexpr TW_UINT16 CAP_TIMEBEFOREFIRSTCAPTURE = 0x101B;
inline constexpr TW_UINT16 CAP_TIMEBETWEENCAPTURES = 0x101C;
inline constexpr TW_UINT16 CAP_CLEARBUFFERS = 0x101D;  // retired
inline constexpr TW_UINT16 CAP_MAXBATCHBUFFERS = 0x101E;
inline constexpr TW_UINT16 CAP_DEVICETIMEDATE = 0x101F;
inline constexpr TW_UINT16 CAP_POWERSUPPLY = 0x1020;
inline constexpr TW_UINT16 CAP_CAMERAPREVIEWUI = 0x1021;
inline constexpr TW_UINT16 CAP_DEVICEEVENT = 0x1022;
inline constexpr TW_UINT16 CAP_SERIALNUMBER = 0x1024;
inline constexpr TW_UINT16 CAP_PRINTER = 0x1026;
inline constexpr TW_UINT16 CAP_PRINTERENABLED = 0x1027;
inline constexpr TW_UINT16 CAP_PRINTERINDEX = 0x1028;
inline constexpr TW_UINT16 CAP_PRINTERMODE = 0x1029;
inline constexpr TW_UINT16 CAP_PRINTERSTRING = 0x102A;
inline constexpr TW_UINT16 CAP_PRINTERSUFFIX = 0x102B;
inline constexpr TW_UINT16 CAP_LANGUAGE = 0x102C;
inline constexpr TW_UINT16 CAP_FEEDERALIGNMENT = 0x102D;
inline constexpr TW_UINT16 CAP_FEEDERORDER = 0x102E;
inline constexpr TW_UINT16 CAP_PAPERBINDING = 0x102F;  // retired
inline constexpr TW_UINT16 CAP_REACQUIREALLOWED = 0x1030;
inline constexpr TW_UINT16 CAP_PASSTHRU = 0x1031;  // retired
inline constexpr TW_UINT16 CAP_BATTERYMINUTES = 0x1032;
inline constexpr TW_UINT16 CAP_BATTERYPERCENTAGE = 0x1033;
inline constexpr TW_UINT16 CAP_CAMERASIDE = 0x1034;
// Has the same number as CAP_CAMERASIDE. The two cannot both be case labels of one switch, and a
// table from number to name has to choose one; this one is retired.
inline constexpr TW_UINT16 CAP_POWERDOWNTIME = 0x1034;  // retired
inline constexpr TW_UINT16 CAP_SEGMENTED = 0x1035;
inline constexpr TW_UINT16 CAP_CAMERAENABLED = 0x1036;
inline constexpr TW_UINT16 CAP_CAMERAORDER = 0x1037;
inline constexpr TW_UINT16 CAP_MICRENABLED = 0x1038;
inline constexpr TW_UINT16 CAP_FEEDERPREP = 0x1039;
inline constexpr TW_UINT16 CAP_FEEDERPOCKET = 0x103A;
inline constexpr TW_UINT16 CAP_AUTOMATICSENSEMEDIUM = 0x103B;
inline constexpr TW_UINT16 CAP_CUSTOMINTERFACEGUID = 0x103C;
inline constexpr TW_UINT16 CAP_SUPPORTEDCAPSSEGMENTUNIQUE = 0x103D;
inline constexpr TW_UINT16 CAP_SUPPORTEDDATS = 0x103E;
inline constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTION = 0x103F;
inline constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTIONLENGTH = 0x1040;
inline constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTIONSENSITIVITY = 0x1041;
inline constexpr TW_UINT16 CAP_DOUBLEFEEDDETECTIONRESPONSE = 0x1042;
inline constexpr TW_UINT16 CAP_PAPERHANDLING = 0x1043;
inline constexpr TW_UINT16 CAP_INDICATORSMODE = 0x1044;
inline constexpr TW_UINT16 CAP_PRINTERVERTICALOFFSET = 0x1045;
inline constexpr TW_UINT16 CAP_POWERSAVETIME = 0x1046;
inline constexpr TW_UINT16 CAP_PRINTERCHARROTATION = 0x1047;
inline constexpr TW_UINT16 CAP_PRINTERFONTSTYLE = 0x1048;
inline constexpr TW_UINT16 CAP_PRINTERINDEXLEADCHAR = 0x1049;
inline constexpr TW_UINT16 CAP_PRINTERINDEXMAXVALUE = 0x104A;
inline constexpr TW_UINT16 CAP_PRINTERINDEXNUMDIGITS = 0x104B;
inline constexpr TW_UINT16 CAP_PRINTERINDEXSTEP = 0x104C;
inline constexpr TW_UINT16 CAP_PRINTERINDEXTRIGGER = 0x104D;
inline constexpr TW_UINT16 CAP_PRINTERSTRINGPREVIEW = 0x104E;
inline constexpr TW_UINT16 CAP_SHEETCOUNT = 0x104F;
inline constexpr TW_UINT16 CAP_IMAGEADDRESSENABLED = 0x1050;
// The address fields form a regular block: five fields, A to E, for each of four properties, so
// that the same field of the next property is 5 further on. Field C (2) of VALUE (the third
// property) is 0x1051 + 2 * 5 + 2 = 0x105D.
inline constexpr TW_UINT16 CAP_IAFIELDA_LEVEL = 0x1051;
inline constexpr TW_UINT16 CAP_IAFIELDB_LEVEL = 0x1052;
inline constexpr TW_UINT16 CAP_IAFIELDC_LEVEL = 0x1053;
inline constexpr TW_UINT16 CAP_IAFIELDD_LEVEL = 0x1054;
inline constexpr TW_UINT16 CAP_IAFIELDE_LEVEL = 0x1055;
inline constexpr TW_UINT16 CAP_IAFIELDA_PRINTFORMAT = 0x1056;
inline constexpr TW_UINT16 CAP_IAFIELDB_PRINTFORMAT = 0x1057;
inline constexpr TW_UINT16 CAP_IAFIELDC_PRINTFORMAT = 0x1058;
inline constexpr TW_UINT16 CAP_IAFIELDD_PRINTFORMAT = 0x1059;
inline constexpr TW_UINT16 CAP_IAFIELDE_PRINTFORMAT = 0x105A;
inline constexpr TW_UINT16 CAP_IAFIELDA_VALUE = 0x105B;
inline constexpr TW_UINT16 CAP_IAFIELDB_VALUE = 0x105C;
inline constexpr TW_UINT16 CAP_IAFIELDC_VALUE = 0x105D;
inline constexpr TW_UINT16 CAP_IAFIELDD_VALUE = 0x105E;
inline constexpr TW_UINT16 CAP_IAFIELDE_VALUE = 0x105F;
inline constexpr TW_UINT16 CAP_IAFIELDA_LASTPAGE = 0x1060;
inline constexpr TW_UINT16 CAP_IAFIELDB_LASTPAGE = 0x1061;
inline constexpr TW_UINT16 CAP_IAFIELDC_LASTPAGE = 0x1062;
inline constexpr TW_UINT16 CAP_IAFIELDD_LASTPAGE = 0x1063;
inline constexpr TW_UINT16 CAP_IAFIELDE_LASTPAGE = 0x1064;
inline constexpr TW_UINT16 CAP_CUSTOMBASE = 0x8000;

// Image capabilities
inline constexpr TW_UINT16 ICAP_COMPRESSION = 0x0100;
// Choose this before ICAP_BITDEPTH and ICAP_COMPRESSION, whose allowed values depend on it.
inline constexpr TW_UINT16 ICAP_PIXELTYPE = 0x0101;
// Sets the unit for frames, physical sizes and resolutions. Set it first, because the same number
// means something else after a change: 300 per inch is about 118 per centimetre.
inline constexpr TW_UINT16 ICAP_UNITS = 0x0102;
// A TWSX_ number, which decides which DAT_ the application has to use when MSG_XFERREADY arrives.
inline constexpr TW_UINT16 ICAP_XFERMECH = 0x0103;
inline constexpr TW_UINT16 ICAP_AUTOBRIGHT = 0x1100;
inline constexpr TW_UINT16 ICAP_BRIGHTNESS = 0x1101;
inline constexpr TW_UINT16 ICAP_CONTRAST = 0x1103;
inline constexpr TW_UINT16 ICAP_CUSTHALFTONE = 0x1104;
inline constexpr TW_UINT16 ICAP_EXPOSURETIME = 0x1105;
inline constexpr TW_UINT16 ICAP_FILTER = 0x1106;
inline constexpr TW_UINT16 ICAP_FLASHUSED = 0x1107;
inline constexpr TW_UINT16 ICAP_GAMMA = 0x1108;
inline constexpr TW_UINT16 ICAP_HALFTONES = 0x1109;
inline constexpr TW_UINT16 ICAP_HIGHLIGHT = 0x110A;
inline constexpr TW_UINT16 ICAP_IMAGEFILEFORMAT = 0x110C;
inline constexpr TW_UINT16 ICAP_LAMPSTATE = 0x110D;
inline constexpr TW_UINT16 ICAP_LIGHTSOURCE = 0x110E;
inline constexpr TW_UINT16 ICAP_ORIENTATION = 0x1110;
inline constexpr TW_UINT16 ICAP_PHYSICALWIDTH = 0x1111;
inline constexpr TW_UINT16 ICAP_PHYSICALHEIGHT = 0x1112;
inline constexpr TW_UINT16 ICAP_SHADOW = 0x1113;
// The items are TW_FRAME records in the current ICAP_UNITS.
inline constexpr TW_UINT16 ICAP_FRAMES = 0x1114;
inline constexpr TW_UINT16 ICAP_XNATIVERESOLUTION = 0x1116;
inline constexpr TW_UINT16 ICAP_YNATIVERESOLUTION = 0x1117;
// A TW_FIX32, and separate from ICAP_YRESOLUTION: set both, or the image may come out distorted.
inline constexpr TW_UINT16 ICAP_XRESOLUTION = 0x1118;
inline constexpr TW_UINT16 ICAP_YRESOLUTION = 0x1119;
inline constexpr TW_UINT16 ICAP_MAXFRAMES = 0x111A;
inline constexpr TW_UINT16 ICAP_TILES = 0x111B;
inline constexpr TW_UINT16 ICAP_BITORDER = 0x111C;
inline constexpr TW_UINT16 ICAP_CCITTKFACTOR = 0x111D;
inline constexpr TW_UINT16 ICAP_LIGHTPATH = 0x111E;
inline constexpr TW_UINT16 ICAP_PIXELFLAVOR = 0x111F;
inline constexpr TW_UINT16 ICAP_PLANARCHUNKY = 0x1120;
inline constexpr TW_UINT16 ICAP_ROTATION = 0x1121;
inline constexpr TW_UINT16 ICAP_SUPPORTEDSIZES = 0x1122;
inline constexpr TW_UINT16 ICAP_THRESHOLD = 0x1123;
inline constexpr TW_UINT16 ICAP_XSCALING = 0x1124;
inline constexpr TW_UINT16 ICAP_YSCALING = 0x1125;
// Concerns the bit order of CCITT-compressed data, whereas ICAP_BITORDER concerns the pixels.
inline constexpr TW_UINT16 ICAP_BITORDERCODES = 0x1126;
inline constexpr TW_UINT16 ICAP_PIXELFLAVORCODES = 0x1127;
inline constexpr TW_UINT16 ICAP_JPEGPIXELTYPE = 0x1128;
inline constexpr TW_UINT16 ICAP_TIMEFILL = 0x112A;
// The bits of a whole pixel and not of one sample: 24 for RGB with 8 bits a channel.
inline constexpr TW_UINT16 ICAP_BITDEPTH = 0x112B;
inline constexpr TW_UINT16 ICAP_BITDEPTHREDUCTION = 0x112C;
inline constexpr TW_UINT16 ICAP_UNDEFINEDIMAGESIZE = 0x112D;
inline constexpr TW_UINT16 ICAP_IMAGEDATASET = 0x112E;
inline constexpr TW_UINT16 ICAP_EXTIMAGEINFO = 0x112F;
inline constexpr TW_UINT16 ICAP_MINIMUMHEIGHT = 0x1130;
inline constexpr TW_UINT16 ICAP_MINIMUMWIDTH = 0x1131;
inline constexpr TW_UINT16 ICAP_AUTODISCARDBLANKPAGES = 0x1134;
inline constexpr TW_UINT16 ICAP_FLIPROTATION = 0x1136;
inline constexpr TW_UINT16 ICAP_BARCODEDETECTIONENABLED = 0x1137;
inline constexpr TW_UINT16 ICAP_SUPPORTEDBARCODETYPES = 0x1138;
inline constexpr TW_UINT16 ICAP_BARCODEMAXSEARCHPRIORITIES = 0x1139;
inline constexpr TW_UINT16 ICAP_BARCODESEARCHPRIORITIES = 0x113A;
inline constexpr TW_UINT16 ICAP_BARCODESEARCHMODE = 0x113B;
inline constexpr TW_UINT16 ICAP_BARCODEMAXRETRIES = 0x113C;
inline constexpr TW_UINT16 ICAP_BARCODETIMEOUT = 0x113D;
inline constexpr TW_UINT16 ICAP_ZOOMFACTOR = 0x113E;
inline constexpr TW_UINT16 ICAP_PATCHCODEDETECTIONENABLED = 0x113F;
inline constexpr TW_UINT16 ICAP_SUPPORTEDPATCHCODETYPES = 0x1140;
inline constexpr TW_UINT16 ICAP_PATCHCODEMAXSEARCHPRIORITIES = 0x1141;
inline constexpr TW_UINT16 ICAP_PATCHCODESEARCHPRIORITIES = 0x1142;
inline constexpr TW_UINT16 ICAP_PATCHCODESEARCHMODE = 0x1143;
inline constexpr TW_UINT16 ICAP_PATCHCODEMAXRETRIES = 0x1144;
inline constexpr TW_UINT16 ICAP_PATCHCODETIMEOUT = 0x1145;
inline constexpr TW_UINT16 ICAP_FLASHUSED2 = 0x1146;
inline constexpr TW_UINT16 ICAP_IMAGEFILTER = 0x1147;
inline constexpr TW_UINT16 ICAP_NOISEFILTER = 0x1148;
inline constexpr TW_UINT16 ICAP_OVERSCAN = 0x1149;
// The numbers are hexadecimal but jump from 0x1149 to 0x1150, leaving six unused. Going through a
// numeric range will meet numbers without a name.
inline constexpr TW_UINT16 ICAP_AUTOMATICBORDERDETECTION = 0x1150;
inline constexpr TW_UINT16 ICAP_AUTOMATICDESKEW = 0x1151;
inline constexpr TW_UINT16 ICAP_AUTOMATICROTATE = 0x1152;
inline constexpr TW_UINT16 ICAP_JPEGQUALITY = 0x1153;
inline constexpr TW_UINT16 ICAP_FEEDERTYPE = 0x1154;
inline constexpr TW_UINT16 ICAP_ICCPROFILE = 0x1155;
inline constexpr TW_UINT16 ICAP_AUTOSIZE = 0x1156;
inline constexpr TW_UINT16 ICAP_AUTOMATICCROPUSESFRAME = 0x1157;
inline constexpr TW_UINT16 ICAP_AUTOMATICLENGTHDETECTION = 0x1158;
inline constexpr TW_UINT16 ICAP_AUTOMATICCOLORENABLED = 0x1159;
inline constexpr TW_UINT16 ICAP_AUTOMATICCOLORNONCOLORPIXELTYPE = 0x115A;
inline constexpr TW_UINT16 ICAP_COLORMANAGEMENTENABLED = 0x115B;
inline constexpr TW_UINT16 ICAP_IMAGEMERGE = 0x115C;
inline constexpr TW_UINT16 ICAP_IMAGEMERGEHEIGHTTHRESHOLD = 0x115D;
inline constexpr TW_UINT16 ICAP_SUPPORTEDEXTIMAGEINFO = 0x115E;
inline constexpr TW_UINT16 ICAP_FILMTYPE = 0x115F;
inline constexpr TW_UINT16 ICAP_MIRROR = 0x1160;
inline constexpr TW_UINT16 ICAP_JPEGSUBSAMPLING = 0x1161;

// Audio capabilities
inline constexpr TW_UINT16 ACAP_AUDIOFILEFORMAT = 0x1201;  // retired
// Capability numbers and TWEI_ numbers are separate spaces that overlap: 0x1202 is also
// TWEI_BARCODETEXT. A number can be named only together with the record it came from.
inline constexpr TW_UINT16 ACAP_XFERMECH = 0x1202;

// Extended image information
inline constexpr TW_UINT16 TWEI_BARCODEX = 0x1200;
// An image may have several barcodes. TWEI_BARCODECOUNT gives their number, and the other barcode
// entries then hold one item for each.
inline constexpr TW_UINT16 TWEI_BARCODEY = 0x1201;
inline constexpr TW_UINT16 TWEI_BARCODETEXT = 0x1202;
inline constexpr TW_UINT16 TWEI_BARCODETYPE = 0x1203;
inline constexpr TW_UINT16 TWEI_DESHADETOP = 0x1204;
inline constexpr TW_UINT16 TWEI_DESHADELEFT = 0x1205;
inline constexpr TW_UINT16 TWEI_DESHADEHEIGHT = 0x1206;
inline constexpr TW_UINT16 TWEI_DESHADEWIDTH = 0x1207;
inline constexpr TW_UINT16 TWEI_DESHADESIZE = 0x1208;
inline constexpr TW_UINT16 TWEI_SPECKLESREMOVED = 0x1209;
inline constexpr TW_UINT16 TWEI_HORZLINEXCOORD = 0x120A;
inline constexpr TW_UINT16 TWEI_HORZLINEYCOORD = 0x120B;
inline constexpr TW_UINT16 TWEI_HORZLINELENGTH = 0x120C;
inline constexpr TW_UINT16 TWEI_HORZLINETHICKNESS = 0x120D;
inline constexpr TW_UINT16 TWEI_VERTLINEXCOORD = 0x120E;
inline constexpr TW_UINT16 TWEI_VERTLINEYCOORD = 0x120F;
inline constexpr TW_UINT16 TWEI_VERTLINELENGTH = 0x1210;
inline constexpr TW_UINT16 TWEI_VERTLINETHICKNESS = 0x1211;
inline constexpr TW_UINT16 TWEI_PATCHCODE = 0x1212;
inline constexpr TW_UINT16 TWEI_ENDORSEDTEXT = 0x1213;
inline constexpr TW_UINT16 TWEI_FORMCONFIDENCE = 0x1214;
inline constexpr TW_UINT16 TWEI_FORMTEMPLATEMATCH = 0x1215;
inline constexpr TW_UINT16 TWEI_FORMTEMPLATEPAGEMATCH = 0x1216;
inline constexpr TW_UINT16 TWEI_FORMHORZDOCOFFSET = 0x1217;
inline constexpr TW_UINT16 TWEI_FORMVERTDOCOFFSET = 0x1218;
inline constexpr TW_UINT16 TWEI_BARCODECOUNT = 0x1219;
inline constexpr TW_UINT16 TWEI_BARCODECONFIDENCE = 0x121A;
inline constexpr TW_UINT16 TWEI_BARCODEROTATION = 0x121B;
inline constexpr TW_UINT16 TWEI_BARCODETEXTLENGTH = 0x121C;
inline constexpr TW_UINT16 TWEI_DESHADECOUNT = 0x121D;
inline constexpr TW_UINT16 TWEI_DESHADEBLACKCOUNTOLD = 0x121E;
inline constexpr TW_UINT16 TWEI_DESHADEBLACKCOUNTNEW = 0x121F;
inline constexpr TW_UINT16 TWEI_DESHADEBLACKRLMIN = 0x1220;
inline constexpr TW_UINT16 TWEI_DESHADEBLACKRLMAX = 0x1221;
inline constexpr TW_UINT16 TWEI_DESHADEWHITECOUNTOLD = 0x1222;
inline constexpr TW_UINT16 TWEI_DESHADEWHITECOUNTNEW = 0x1223;
inline constexpr TW_UINT16 TWEI_DESHADEWHITERLMIN = 0x1224;
inline constexpr TW_UINT16 TWEI_DESHADEWHITERLAVE = 0x1225;
inline constexpr TW_UINT16 TWEI_DESHADEWHITERLMAX = 0x1226;
inline constexpr TW_UINT16 TWEI_BLACKSPECKLESREMOVED = 0x1227;
inline constexpr TW_UINT16 TWEI_WHITESPECKLESREMOVED = 0x1228;
inline constexpr TW_UINT16 TWEI_HORZLINECOUNT = 0x1229;
inline constexpr TW_UINT16 TWEI_VERTLINECOUNT = 0x122A;
inline constexpr TW_UINT16 TWEI_DESKEWSTATUS = 0x122B;
inline constexpr TW_UINT16 TWEI_SKEWORIGINALANGLE = 0x122C;
inline constexpr TW_UINT16 TWEI_SKEWFINALANGLE = 0x122D;
inline constexpr TW_UINT16 TWEI_SKEWCONFIDENCE = 0x122E;
// The eight SKEWWINDOW numbers are the corners 1 to 4 as pairs, X before Y: corner n has X at
// 0x122F + 2 * (n - 1), so corner 3 begins at 0x1233.
inline constexpr TW_UINT16 TWEI_SKEWWINDOWX1 = 0x122F;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWY1 = 0x1230;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWX2 = 0x1231;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWY2 = 0x1232;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWX3 = 0x1233;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWY3 = 0x1234;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWX4 = 0x1235;
inline constexpr TW_UINT16 TWEI_SKEWWINDOWY4 = 0x1236;
// 0x1237 is left out before this one.
inline constexpr TW_UINT16 TWEI_BOOKNAME = 0x1238;
inline constexpr TW_UINT16 TWEI_CHAPTERNUMBER = 0x1239;
inline constexpr TW_UINT16 TWEI_DOCUMENTNUMBER = 0x123A;
inline constexpr TW_UINT16 TWEI_PAGENUMBER = 0x123B;
inline constexpr TW_UINT16 TWEI_CAMERA = 0x123C;
inline constexpr TW_UINT16 TWEI_FRAMENUMBER = 0x123D;
// A TW_FRAME has 16 bytes, more than a pointer in either bitness, so TW_INFO::Item holds a handle
// here.
inline constexpr TW_UINT16 TWEI_FRAME = 0x123E;
inline constexpr TW_UINT16 TWEI_PIXELFLAVOR = 0x123F;
inline constexpr TW_UINT16 TWEI_ICCPROFILE = 0x1240;
inline constexpr TW_UINT16 TWEI_LASTSEGMENT = 0x1241;
inline constexpr TW_UINT16 TWEI_SEGMENTNUMBER = 0x1242;
inline constexpr TW_UINT16 TWEI_MAGDATA = 0x1243;
inline constexpr TW_UINT16 TWEI_MAGTYPE = 0x1244;
inline constexpr TW_UINT16 TWEI_PAGESIDE = 0x1245;
inline constexpr TW_UINT16 TWEI_FILESYSTEMSOURCE = 0x1246;
inline constexpr TW_UINT16 TWEI_IMAGEMERGED = 0x1247;
inline constexpr TW_UINT16 TWEI_MAGDATALENGTH = 0x1248;
inline constexpr TW_UINT16 TWEI_PAPERCOUNT = 0x1249;
inline constexpr TW_UINT16 TWEI_PRINTERTEXT = 0x124A;
inline constexpr TW_UINT16 TWEI_TWAINDIRECTMETADATA = 0x124B;
// The value of an image address field as reported with an image. The setting is CAP_IAFIELDA_VALUE
// and has another number, 0x105B.
inline constexpr TW_UINT16 TWEI_IAFIELDA_VALUE = 0x124C;
inline constexpr TW_UINT16 TWEI_IAFIELDB_VALUE = 0x124D;
inline constexpr TW_UINT16 TWEI_IAFIELDC_VALUE = 0x124E;
inline constexpr TW_UINT16 TWEI_IAFIELDD_VALUE = 0x124F;
inline constexpr TW_UINT16 TWEI_IAFIELDE_VALUE = 0x1250;
inline constexpr TW_UINT16 TWEI_IALEVEL = 0x1251;
inline constexpr TW_UINT16 TWEI_PRINTER = 0x1252;
inline constexpr TW_UINT16 TWEI_BARCODETEXT2 = 0x1253;

// ---- Values, by the capability or field that takes them -------------------------------------------------------------

// ACAP_AUDIOFILEFORMAT
inline constexpr TW_UINT16 TWAF_WAV = 0;   // retired
inline constexpr TW_UINT16 TWAF_AIFF = 1;  // retired
// The number 2 is not used.
inline constexpr TW_UINT16 TWAF_AU = 3;    // retired
inline constexpr TW_UINT16 TWAF_SND = 4;   // retired

// CAP_ALARMS
inline constexpr TW_UINT16 TWAL_ALARM = 0;
// CAP_ALARMS takes a list of these, so several can be active together.
inline constexpr TW_UINT16 TWAL_FEEDERERROR = 1;
inline constexpr TW_UINT16 TWAL_FEEDERWARNING = 2;
inline constexpr TW_UINT16 TWAL_BARCODE = 3;
inline constexpr TW_UINT16 TWAL_DOUBLEFEED = 4;
inline constexpr TW_UINT16 TWAL_JAM = 5;
inline constexpr TW_UINT16 TWAL_PATCHCODE = 6;
inline constexpr TW_UINT16 TWAL_POWER = 7;
inline constexpr TW_UINT16 TWAL_SKEW = 8;

// ICAP_AUTOSIZE
inline constexpr TW_UINT16 TWAS_NONE = 0;
inline constexpr TW_UINT16 TWAS_AUTO = 1;
inline constexpr TW_UINT16 TWAS_CURRENT = 2;

// ICAP_BARCODESEARCHMODE
inline constexpr TW_UINT16 TWBD_HORZ = 0;
inline constexpr TW_UINT16 TWBD_VERT = 1;
inline constexpr TW_UINT16 TWBD_HORZVERT = 2;
inline constexpr TW_UINT16 TWBD_VERTHORZ = 3;

// ICAP_BITORDER
inline constexpr TW_UINT16 TWBO_LSBFIRST = 0;
// The leftmost pixel of a byte is its highest bit. Pixel 10 of a black-and-white row lies in byte
// 10 / 8 = 1 under the mask 0x80 >> (10 % 8) = 0x20. With TWBO_LSBFIRST the mask would be 1 << 2 =
// 0x04.
inline constexpr TW_UINT16 TWBO_MSBFIRST = 1;

// ICAP_AUTODISCARDBLANKPAGES
inline constexpr TW_INT16 TWBP_DISABLE = -2;
// The two named values are negative because numbers from 0 up are a size in bytes below which a
// page counts as blank. Keep the sign when widening: read as unsigned 16-bit, -1 becomes 65535, a
// valid size.
inline constexpr TW_INT16 TWBP_AUTO = -1;

// ICAP_BITDEPTHREDUCTION
inline constexpr TW_UINT16 TWBR_THRESHOLD = 0;
// These methods matter only when grey or colour is reduced to black and white.
inline constexpr TW_UINT16 TWBR_HALFTONE = 1;
inline constexpr TW_UINT16 TWBR_CUSTHALFTONE = 2;
inline constexpr TW_UINT16 TWBR_DIFFUSION = 3;
inline constexpr TW_UINT16 TWBR_DYNAMICTHRESHOLD = 4;

// ICAP_SUPPORTEDBARCODETYPES, TWEI_BARCODETYPE
inline constexpr TW_UINT16 TWBT_3OF9 = 0;
inline constexpr TW_UINT16 TWBT_2OF5INTERLEAVED = 1;
inline constexpr TW_UINT16 TWBT_2OF5NONINTERLEAVED = 2;
inline constexpr TW_UINT16 TWBT_CODE93 = 3;
inline constexpr TW_UINT16 TWBT_CODE128 = 4;
inline constexpr TW_UINT16 TWBT_UCC128 = 5;
inline constexpr TW_UINT16 TWBT_CODABAR = 6;
inline constexpr TW_UINT16 TWBT_UPCA = 7;
inline constexpr TW_UINT16 TWBT_UPCE = 8;
inline constexpr TW_UINT16 TWBT_EAN8 = 9;
inline constexpr TW_UINT16 TWBT_EAN13 = 10;
inline constexpr TW_UINT16 TWBT_POSTNET = 11;
inline constexpr TW_UINT16 TWBT_PDF417 = 12;
// The 2 of 5 family is split: two members are 1 and 2, the other four are 13 to 16. Do not test
// for it with one range.
inline constexpr TW_UINT16 TWBT_2OF5INDUSTRIAL = 13;
inline constexpr TW_UINT16 TWBT_2OF5MATRIX = 14;
inline constexpr TW_UINT16 TWBT_2OF5DATALOGIC = 15;
inline constexpr TW_UINT16 TWBT_2OF5IATA = 16;
inline constexpr TW_UINT16 TWBT_3OF9FULLASCII = 17;
inline constexpr TW_UINT16 TWBT_CODABARWITHSTARTSTOP = 18;
inline constexpr TW_UINT16 TWBT_MAXICODE = 19;
inline constexpr TW_UINT16 TWBT_QRCODE = 20;

// CAP_CLEARBUFFERS
inline constexpr TW_UINT16 TWCB_AUTO = 0;     // retired
inline constexpr TW_UINT16 TWCB_CLEAR = 1;    // retired
inline constexpr TW_UINT16 TWCB_NOCLEAR = 2;  // retired

// CAP_INDICATORSMODE
inline constexpr TW_UINT16 TWCI_INFO = 0;
inline constexpr TW_UINT16 TWCI_WARNING = 1;
inline constexpr TW_UINT16 TWCI_ERROR = 2;
inline constexpr TW_UINT16 TWCI_WARMUP = 3;

// ICAP_COMPRESSION
inline constexpr TW_UINT16 TWCP_NONE = 0;
// The number also appears in TW_IMAGEINFO::Compression and TW_IMAGEMEMXFER::Compression. For
// anything but TWCP_NONE the buffer holds a compressed stream, and BytesPerRow cannot be used to
// find rows.
inline constexpr TW_UINT16 TWCP_PACKBITS = 1;
inline constexpr TW_UINT16 TWCP_GROUP31D = 2;
inline constexpr TW_UINT16 TWCP_GROUP31DEOL = 3;
inline constexpr TW_UINT16 TWCP_GROUP32D = 4;
// The GROUP3 and GROUP4 kinds are fax encodings for black-and-white images, while TWCP_JPEG needs
// grey or colour.
inline constexpr TW_UINT16 TWCP_GROUP4 = 5;
inline constexpr TW_UINT16 TWCP_JPEG = 6;
inline constexpr TW_UINT16 TWCP_LZW = 7;
inline constexpr TW_UINT16 TWCP_JBIG = 8;
inline constexpr TW_UINT16 TWCP_PNG = 9;
inline constexpr TW_UINT16 TWCP_RLE4 = 10;
inline constexpr TW_UINT16 TWCP_RLE8 = 11;
inline constexpr TW_UINT16 TWCP_BITFIELDS = 12;
inline constexpr TW_UINT16 TWCP_ZIP = 13;
inline constexpr TW_UINT16 TWCP_JPEG2000 = 14;

// CAP_CAMERASIDE, TWEI_PAGESIDE
inline constexpr TW_UINT16 TWCS_BOTH = 0;
inline constexpr TW_UINT16 TWCS_TOP = 1;
inline constexpr TW_UINT16 TWCS_BOTTOM = 2;

// CAP_PRINTERINDEXTRIGGER
inline constexpr TW_UINT16 TWCT_PAGE = 0;
inline constexpr TW_UINT16 TWCT_PATCH1 = 1;
inline constexpr TW_UINT16 TWCT_PATCH2 = 2;
inline constexpr TW_UINT16 TWCT_PATCH3 = 3;
inline constexpr TW_UINT16 TWCT_PATCH4 = 4;
// PATCHT comes before PATCH6 here, but after it in the TWEJ_ values, and the others are one lower
// than there: PATCH1 is 1 here and 2 as TWEJ_PATCH1. Translate by name.
inline constexpr TW_UINT16 TWCT_PATCHT = 5;
inline constexpr TW_UINT16 TWCT_PATCH6 = 6;

// TW_VERSION::Country
inline constexpr TW_UINT16 TWCY_USA = 1;
// Most country numbers resemble telephone codes, as China's 86 does. Canada shares the code 1 with
// the USA on the telephone but has 2 here, so a dialling code cannot simply be copied.
inline constexpr TW_UINT16 TWCY_CANADA = 2;
inline constexpr TW_UINT16 TWCY_CHINA = 86;

// CAP_DEVICEEVENT
inline constexpr TW_UINT16 TWDE_CHECKAUTOMATICCAPTURE = 0;
// CAP_DEVICEEVENT takes a list of the events the application wants to hear of. They are then
// announced by MSG_DEVICEEVENT and fetched with DAT_DEVICEEVENT.
inline constexpr TW_UINT16 TWDE_CHECKBATTERY = 1;
inline constexpr TW_UINT16 TWDE_CHECKDEVICEONLINE = 2;
inline constexpr TW_UINT16 TWDE_CHECKFLASH = 3;
inline constexpr TW_UINT16 TWDE_CHECKPOWERSUPPLY = 4;
inline constexpr TW_UINT16 TWDE_CHECKRESOLUTION = 5;
inline constexpr TW_UINT16 TWDE_DEVICEADDED = 6;
inline constexpr TW_UINT16 TWDE_DEVICEOFFLINE = 7;
inline constexpr TW_UINT16 TWDE_DEVICEREADY = 8;
inline constexpr TW_UINT16 TWDE_DEVICEREMOVED = 9;
inline constexpr TW_UINT16 TWDE_IMAGECAPTURED = 10;
inline constexpr TW_UINT16 TWDE_IMAGEDELETED = 11;
inline constexpr TW_UINT16 TWDE_PAPERDOUBLEFEED = 12;
inline constexpr TW_UINT16 TWDE_PAPERJAM = 13;
inline constexpr TW_UINT16 TWDE_LAMPFAILURE = 14;
inline constexpr TW_UINT16 TWDE_POWERSAVE = 15;
inline constexpr TW_UINT16 TWDE_POWERSAVENOTIFY = 16;
// The first number of events defined by the maker of a source.
inline constexpr TW_UINT16 TWDE_CUSTOMEVENTS = 0x8000;

// CAP_DOUBLEFEEDDETECTION
inline constexpr TW_UINT16 TWDF_ULTRASONIC = 0;
// The methods are separate choices and not bits: 3 is not a combination of 1 and 2.
inline constexpr TW_UINT16 TWDF_BYLENGTH = 1;
inline constexpr TW_UINT16 TWDF_INFRARED = 2;

// CAP_DOUBLEFEEDDETECTIONRESPONSE
inline constexpr TW_UINT16 TWDP_STOP = 0;
inline constexpr TW_UINT16 TWDP_STOPANDWAIT = 1;
inline constexpr TW_UINT16 TWDP_SOUND = 2;
inline constexpr TW_UINT16 TWDP_DONOTIMPRINT = 3;

// Direction of a pass-through command
inline constexpr TW_UINT16 TWDR_GET = 1;
// Counting starts at 1, so a zeroed record holds no valid direction.
inline constexpr TW_UINT16 TWDR_SET = 2;

// CAP_DUPLEX
inline constexpr TW_UINT16 TWDX_NONE = 0;
// One pass scans both sides together, two passes turn the sheet. Either value means that duplex is
// available; test for a value other than TWDX_NONE.
inline constexpr TW_UINT16 TWDX_1PASSDUPLEX = 1;
inline constexpr TW_UINT16 TWDX_2PASSDUPLEX = 2;

// TW_PENDINGXFERS::EOJ
inline constexpr TW_UINT16 TWEJ_NONE = 0;
// The value says what separator was met between jobs. Compare it with TW_PENDINGXFERS::EOJ, and
// note that 0 means only that no job ended, not that no image is left.
inline constexpr TW_UINT16 TWEJ_MIDSEPARATOR = 1;
inline constexpr TW_UINT16 TWEJ_PATCH1 = 2;
inline constexpr TW_UINT16 TWEJ_PATCH2 = 3;
inline constexpr TW_UINT16 TWEJ_PATCH3 = 4;
inline constexpr TW_UINT16 TWEJ_PATCH4 = 5;
inline constexpr TW_UINT16 TWEJ_PATCH6 = 6;
inline constexpr TW_UINT16 TWEJ_PATCHT = 7;

// CAP_FEEDERALIGNMENT
inline constexpr TW_UINT16 TWFA_NONE = 0;
inline constexpr TW_UINT16 TWFA_LEFT = 1;
inline constexpr TW_UINT16 TWFA_CENTER = 2;
inline constexpr TW_UINT16 TWFA_RIGHT = 3;

// ICAP_FEEDERTYPE
inline constexpr TW_UINT16 TWFE_GENERAL = 0;
inline constexpr TW_UINT16 TWFE_PHOTO = 1;

// ICAP_IMAGEFILEFORMAT
inline constexpr TW_UINT16 TWFF_TIFF = 0;
inline constexpr TW_UINT16 TWFF_PICT = 1;
inline constexpr TW_UINT16 TWFF_BMP = 2;
inline constexpr TW_UINT16 TWFF_XBM = 3;
inline constexpr TW_UINT16 TWFF_JFIF = 4;
inline constexpr TW_UINT16 TWFF_FPX = 5;
// Puts several images into one file, where TWFF_TIFF holds one.
inline constexpr TW_UINT16 TWFF_TIFFMULTI = 6;
inline constexpr TW_UINT16 TWFF_PNG = 7;
inline constexpr TW_UINT16 TWFF_SPIFF = 8;
inline constexpr TW_UINT16 TWFF_EXIF = 9;
inline constexpr TW_UINT16 TWFF_PDF = 10;
inline constexpr TW_UINT16 TWFF_JP2 = 11;
inline constexpr TW_UINT16 TWFF_JPN = 12;  // retired
inline constexpr TW_UINT16 TWFF_JPX = 13;
inline constexpr TW_UINT16 TWFF_DEJAVU = 14;
inline constexpr TW_UINT16 TWFF_PDFA = 15;
inline constexpr TW_UINT16 TWFF_PDFA2 = 16;
inline constexpr TW_UINT16 TWFF_PDFRASTER = 17;

// ICAP_FLASHUSED2
inline constexpr TW_UINT16 TWFL_NONE = 0;
inline constexpr TW_UINT16 TWFL_OFF = 1;
inline constexpr TW_UINT16 TWFL_ON = 2;
inline constexpr TW_UINT16 TWFL_AUTO = 3;
inline constexpr TW_UINT16 TWFL_REDEYE = 4;

// ICAP_FILMTYPE
inline constexpr TW_UINT16 TWFM_POSITIVE = 0;
inline constexpr TW_UINT16 TWFM_NEGATIVE = 1;

// CAP_FEEDERORDER
inline constexpr TW_UINT16 TWFO_FIRSTPAGEFIRST = 0;
inline constexpr TW_UINT16 TWFO_LASTPAGEFIRST = 1;

// CAP_FEEDERPOCKET
inline constexpr TW_UINT16 TWFP_POCKETERROR = 0;
// The number of a pocket is its value, with 0 kept for the error pocket.
inline constexpr TW_UINT16 TWFP_POCKET1 = 1;
inline constexpr TW_UINT16 TWFP_POCKET2 = 2;
inline constexpr TW_UINT16 TWFP_POCKET3 = 3;
inline constexpr TW_UINT16 TWFP_POCKET4 = 4;
inline constexpr TW_UINT16 TWFP_POCKET5 = 5;
inline constexpr TW_UINT16 TWFP_POCKET6 = 6;
inline constexpr TW_UINT16 TWFP_POCKET7 = 7;
inline constexpr TW_UINT16 TWFP_POCKET8 = 8;
inline constexpr TW_UINT16 TWFP_POCKET9 = 9;
inline constexpr TW_UINT16 TWFP_POCKET10 = 10;
inline constexpr TW_UINT16 TWFP_POCKET11 = 11;
inline constexpr TW_UINT16 TWFP_POCKET12 = 12;
inline constexpr TW_UINT16 TWFP_POCKET13 = 13;
inline constexpr TW_UINT16 TWFP_POCKET14 = 14;
inline constexpr TW_UINT16 TWFP_POCKET15 = 15;
inline constexpr TW_UINT16 TWFP_POCKET16 = 16;

// ICAP_FLIPROTATION
inline constexpr TW_UINT16 TWFR_BOOK = 0;
inline constexpr TW_UINT16 TWFR_FANFOLD = 1;

// File system operations
inline constexpr TW_UINT16 TWFS_FILESYSTEM = 0;       // retired
inline constexpr TW_UINT16 TWFS_RECURSIVEDELETE = 1;  // retired

// ICAP_FILTER
inline constexpr TW_UINT16 TWFT_RED = 0;
inline constexpr TW_UINT16 TWFT_GREEN = 1;
inline constexpr TW_UINT16 TWFT_BLUE = 2;
// NONE is 3 and not 0 in this set. A zeroed value selects TWFT_RED.
inline constexpr TW_UINT16 TWFT_NONE = 3;
inline constexpr TW_UINT16 TWFT_WHITE = 4;
inline constexpr TW_UINT16 TWFT_CYAN = 5;
inline constexpr TW_UINT16 TWFT_MAGENTA = 6;
inline constexpr TW_UINT16 TWFT_YELLOW = 7;
inline constexpr TW_UINT16 TWFT_BLACK = 8;

// File system entries
inline constexpr TW_UINT16 TWFY_CAMERA = 0;
inline constexpr TW_UINT16 TWFY_CAMERATOP = 1;
inline constexpr TW_UINT16 TWFY_CAMERABOTTOM = 2;
inline constexpr TW_UINT16 TWFY_CAMERAPREVIEW = 3;
inline constexpr TW_UINT16 TWFY_DOMAIN = 4;
inline constexpr TW_UINT16 TWFY_HOST = 5;
inline constexpr TW_UINT16 TWFY_DIRECTORY = 6;
inline constexpr TW_UINT16 TWFY_IMAGE = 7;
inline constexpr TW_UINT16 TWFY_UNKNOWN = 8;

// Levels of the image address fields
inline constexpr TW_UINT16 TWIA_UNUSED = 0;
// A level n has the value n + 1, since 0 and 1 are taken: TWIA_LEVEL4 is 5.
inline constexpr TW_UINT16 TWIA_FIXED = 1;
inline constexpr TW_UINT16 TWIA_LEVEL1 = 2;
inline constexpr TW_UINT16 TWIA_LEVEL2 = 3;
inline constexpr TW_UINT16 TWIA_LEVEL3 = 4;
inline constexpr TW_UINT16 TWIA_LEVEL4 = 5;

// ICAP_ICCPROFILE
inline constexpr TW_UINT16 TWIC_NONE = 0;
inline constexpr TW_UINT16 TWIC_LINK = 1;
inline constexpr TW_UINT16 TWIC_EMBED = 2;

// ICAP_IMAGEFILTER
inline constexpr TW_UINT16 TWIF_NONE = 0;
inline constexpr TW_UINT16 TWIF_AUTO = 1;
inline constexpr TW_UINT16 TWIF_LOWPASS = 2;
inline constexpr TW_UINT16 TWIF_BANDPASS = 3;
// Another name for TWIF_BANDPASS, as TWIF_FINELINE is for TWIF_HIGHPASS. A switch can list only
// one of each pair.
inline constexpr TW_UINT16 TWIF_TEXT = 3;
inline constexpr TW_UINT16 TWIF_HIGHPASS = 4;
inline constexpr TW_UINT16 TWIF_FINELINE = 4;

// ICAP_IMAGEMERGE
inline constexpr TW_UINT16 TWIM_NONE = 0;
inline constexpr TW_UINT16 TWIM_FRONTONTOP = 1;
inline constexpr TW_UINT16 TWIM_FRONTONBOTTOM = 2;
inline constexpr TW_UINT16 TWIM_FRONTONLEFT = 3;
inline constexpr TW_UINT16 TWIM_FRONTONRIGHT = 4;

// CAP_JOBCONTROL
inline constexpr TW_UINT16 TWJC_NONE = 0;
inline constexpr TW_UINT16 TWJC_JSIC = 1;
inline constexpr TW_UINT16 TWJC_JSIS = 2;
inline constexpr TW_UINT16 TWJC_JSXC = 3;
inline constexpr TW_UINT16 TWJC_JSXS = 4;

// ICAP_JPEGQUALITY
inline constexpr TW_INT16 TWJQ_UNKNOWN = -4;
// The named levels are negative because 0 to 100 is a quality given as a number. The value has to
// stay signed when it is moved into a wider field.
inline constexpr TW_INT16 TWJQ_LOW = -3;
inline constexpr TW_INT16 TWJQ_MEDIUM = -2;
inline constexpr TW_INT16 TWJQ_HIGH = -1;

// ICAP_JPEGSUBSAMPLING
inline constexpr TW_UINT16 TWJS_444YCBCR = 0;
// Samples all three channels fully, as TWJS_444YCBCR does, but leaves the colours in RGB.
inline constexpr TW_UINT16 TWJS_444RGB = 1;
inline constexpr TW_UINT16 TWJS_422 = 2;
inline constexpr TW_UINT16 TWJS_421 = 3;
inline constexpr TW_UINT16 TWJS_411 = 4;
inline constexpr TW_UINT16 TWJS_420 = 5;
inline constexpr TW_UINT16 TWJS_410 = 6;
inline constexpr TW_UINT16 TWJS_311 = 7;

// CAP_LANGUAGE, TW_VERSION::Language
inline constexpr TW_INT16 TWLG_USERLOCALE = -1;
// These are unsigned while TWLG_USERLOCALE is a signed -1. In a TW_UINT16 field such as
// TW_VERSION::Language that becomes 65535, which does not equal TWLG_USERLOCALE after promotion to
// int, so cast the constant before comparing.
inline constexpr TW_UINT16 TWLG_DAN = 0;
// Up to 13 each language has a short and a long name for one number. Use either, but only one of
// them in a switch.
inline constexpr TW_UINT16 TWLG_DANISH = 0;
inline constexpr TW_UINT16 TWLG_DUT = 1;
inline constexpr TW_UINT16 TWLG_DUTCH = 1;
inline constexpr TW_UINT16 TWLG_ENG = 2;
inline constexpr TW_UINT16 TWLG_ENGLISH = 2;
inline constexpr TW_UINT16 TWLG_FCF = 3;
inline constexpr TW_UINT16 TWLG_FRENCH_CANADIAN = 3;
inline constexpr TW_UINT16 TWLG_FIN = 4;
inline constexpr TW_UINT16 TWLG_FINNISH = 4;
inline constexpr TW_UINT16 TWLG_FRN = 5;
inline constexpr TW_UINT16 TWLG_FRENCH = 5;
inline constexpr TW_UINT16 TWLG_GER = 6;
inline constexpr TW_UINT16 TWLG_GERMAN = 6;
inline constexpr TW_UINT16 TWLG_ICE = 7;
inline constexpr TW_UINT16 TWLG_ICELANDIC = 7;
inline constexpr TW_UINT16 TWLG_ITN = 8;
inline constexpr TW_UINT16 TWLG_ITALIAN = 8;
inline constexpr TW_UINT16 TWLG_NOR = 9;
inline constexpr TW_UINT16 TWLG_NORWEGIAN = 9;
inline constexpr TW_UINT16 TWLG_POR = 10;
inline constexpr TW_UINT16 TWLG_PORTUGUESE = 10;
inline constexpr TW_UINT16 TWLG_SPA = 11;
inline constexpr TW_UINT16 TWLG_SPANISH = 11;
inline constexpr TW_UINT16 TWLG_SWE = 12;
inline constexpr TW_UINT16 TWLG_SWEDISH = 12;
inline constexpr TW_UINT16 TWLG_USA = 13;
inline constexpr TW_UINT16 TWLG_ENGLISH_USA = 13;
// From here on each language has one name and one number.
inline constexpr TW_UINT16 TWLG_AFRIKAANS = 14;
inline constexpr TW_UINT16 TWLG_ALBANIA = 15;
inline constexpr TW_UINT16 TWLG_ARABIC = 16;
inline constexpr TW_UINT16 TWLG_ARABIC_ALGERIA = 17;
inline constexpr TW_UINT16 TWLG_ARABIC_BAHRAIN = 18;
inline constexpr TW_UINT16 TWLG_ARABIC_EGYPT = 19;
inline constexpr TW_UINT16 TWLG_ARABIC_IRAQ = 20;
inline constexpr TW_UINT16 TWLG_ARABIC_JORDAN = 21;
inline constexpr TW_UINT16 TWLG_ARABIC_KUWAIT = 22;
inline constexpr TW_UINT16 TWLG_ARABIC_LEBANON = 23;
inline constexpr TW_UINT16 TWLG_ARABIC_LIBYA = 24;
inline constexpr TW_UINT16 TWLG_ARABIC_MOROCCO = 25;
inline constexpr TW_UINT16 TWLG_ARABIC_OMAN = 26;
inline constexpr TW_UINT16 TWLG_ARABIC_QATAR = 27;
inline constexpr TW_UINT16 TWLG_ARABIC_SAUDIARABIA = 28;
inline constexpr TW_UINT16 TWLG_ARABIC_SYRIA = 29;
inline constexpr TW_UINT16 TWLG_ARABIC_TUNISIA = 30;
inline constexpr TW_UINT16 TWLG_ARABIC_UAE = 31;
inline constexpr TW_UINT16 TWLG_ARABIC_YEMEN = 32;
inline constexpr TW_UINT16 TWLG_BASQUE = 33;
inline constexpr TW_UINT16 TWLG_BYELORUSSIAN = 34;
inline constexpr TW_UINT16 TWLG_BULGARIAN = 35;
inline constexpr TW_UINT16 TWLG_CATALAN = 36;
inline constexpr TW_UINT16 TWLG_CHINESE = 37;
// The seven Chinese entries, 37 to 43, mix regions and scripts. More than one can describe the
// same text, so a match on a single number may miss an equivalent one.
inline constexpr TW_UINT16 TWLG_CHINESE_HONGKONG = 38;
inline constexpr TW_UINT16 TWLG_CHINESE_PRC = 39;
inline constexpr TW_UINT16 TWLG_CHINESE_SINGAPORE = 40;
inline constexpr TW_UINT16 TWLG_CHINESE_SIMPLIFIED = 41;
inline constexpr TW_UINT16 TWLG_CHINESE_TAIWAN = 42;
inline constexpr TW_UINT16 TWLG_CHINESE_TRADITIONAL = 43;
inline constexpr TW_UINT16 TWLG_CROATIA = 44;
inline constexpr TW_UINT16 TWLG_CZECH = 45;
inline constexpr TW_UINT16 TWLG_DUTCH_BELGIAN = 46;
inline constexpr TW_UINT16 TWLG_ENGLISH_AUSTRALIAN = 47;
inline constexpr TW_UINT16 TWLG_ENGLISH_CANADIAN = 48;
inline constexpr TW_UINT16 TWLG_ENGLISH_IRELAND = 49;
inline constexpr TW_UINT16 TWLG_ENGLISH_NEWZEALAND = 50;
inline constexpr TW_UINT16 TWLG_ENGLISH_SOUTHAFRICA = 51;
// Separate from TWLG_ENGLISH (2) and TWLG_ENGLISH_USA (13). Variants do not lie near their main
// language, so a fallback from one to the other needs a table.
inline constexpr TW_UINT16 TWLG_ENGLISH_UK = 52;
inline constexpr TW_UINT16 TWLG_ESTONIAN = 53;
inline constexpr TW_UINT16 TWLG_FAEROESE = 54;
inline constexpr TW_UINT16 TWLG_FARSI = 55;
inline constexpr TW_UINT16 TWLG_FRENCH_BELGIAN = 56;
inline constexpr TW_UINT16 TWLG_FRENCH_LUXEMBOURG = 57;
inline constexpr TW_UINT16 TWLG_FRENCH_SWISS = 58;
inline constexpr TW_UINT16 TWLG_GERMAN_AUSTRIAN = 59;
inline constexpr TW_UINT16 TWLG_GERMAN_LUXEMBOURG = 60;
inline constexpr TW_UINT16 TWLG_GERMAN_LIECHTENSTEIN = 61;
inline constexpr TW_UINT16 TWLG_GERMAN_SWISS = 62;
inline constexpr TW_UINT16 TWLG_GREEK = 63;
inline constexpr TW_UINT16 TWLG_HEBREW = 64;
inline constexpr TW_UINT16 TWLG_HUNGARIAN = 65;
inline constexpr TW_UINT16 TWLG_INDONESIAN = 66;
inline constexpr TW_UINT16 TWLG_ITALIAN_SWISS = 67;
inline constexpr TW_UINT16 TWLG_JAPANESE = 68;
inline constexpr TW_UINT16 TWLG_KOREAN = 69;
inline constexpr TW_UINT16 TWLG_KOREAN_JOHAB = 70;
inline constexpr TW_UINT16 TWLG_LATVIAN = 71;
inline constexpr TW_UINT16 TWLG_LITHUANIAN = 72;
inline constexpr TW_UINT16 TWLG_NORWEGIAN_BOKMAL = 73;
inline constexpr TW_UINT16 TWLG_NORWEGIAN_NYNORSK = 74;
inline constexpr TW_UINT16 TWLG_POLISH = 75;
inline constexpr TW_UINT16 TWLG_PORTUGUESE_BRAZIL = 76;
inline constexpr TW_UINT16 TWLG_ROMANIAN = 77;
inline constexpr TW_UINT16 TWLG_RUSSIAN = 78;
inline constexpr TW_UINT16 TWLG_SERBIAN_LATIN = 79;
inline constexpr TW_UINT16 TWLG_SLOVAK = 80;
inline constexpr TW_UINT16 TWLG_SLOVENIAN = 81;
inline constexpr TW_UINT16 TWLG_SPANISH_MEXICAN = 82;
inline constexpr TW_UINT16 TWLG_SPANISH_MODERN = 83;
inline constexpr TW_UINT16 TWLG_THAI = 84;
inline constexpr TW_UINT16 TWLG_TURKISH = 85;
inline constexpr TW_UINT16 TWLG_UKRANIAN = 86;
// A second alphabetical run starts here. Some variants therefore lie far from their relatives, as
// TWLG_SERBIAN_CYRILLIC (106) does from TWLG_SERBIAN_LATIN (79).
inline constexpr TW_UINT16 TWLG_ASSAMESE = 87;
inline constexpr TW_UINT16 TWLG_BENGALI = 88;
inline constexpr TW_UINT16 TWLG_BIHARI = 89;
inline constexpr TW_UINT16 TWLG_BODO = 90;
inline constexpr TW_UINT16 TWLG_DOGRI = 91;
inline constexpr TW_UINT16 TWLG_GUJARATI = 92;
inline constexpr TW_UINT16 TWLG_HARYANVI = 93;
inline constexpr TW_UINT16 TWLG_HINDI = 94;
inline constexpr TW_UINT16 TWLG_KANNADA = 95;
inline constexpr TW_UINT16 TWLG_KASHMIRI = 96;
inline constexpr TW_UINT16 TWLG_MALAYALAM = 97;
inline constexpr TW_UINT16 TWLG_MARATHI = 98;
inline constexpr TW_UINT16 TWLG_MARWARI = 99;
inline constexpr TW_UINT16 TWLG_MEGHALAYAN = 100;
inline constexpr TW_UINT16 TWLG_MIZO = 101;
inline constexpr TW_UINT16 TWLG_NAGA = 102;
inline constexpr TW_UINT16 TWLG_ORISSI = 103;
inline constexpr TW_UINT16 TWLG_PUNJABI = 104;
inline constexpr TW_UINT16 TWLG_PUSHTU = 105;
inline constexpr TW_UINT16 TWLG_SERBIAN_CYRILLIC = 106;
inline constexpr TW_UINT16 TWLG_SIKKIMI = 107;
inline constexpr TW_UINT16 TWLG_SWEDISH_FINLAND = 108;
inline constexpr TW_UINT16 TWLG_TAMIL = 109;
inline constexpr TW_UINT16 TWLG_TELUGU = 110;
inline constexpr TW_UINT16 TWLG_TRIPURI = 111;
inline constexpr TW_UINT16 TWLG_URDU = 112;
inline constexpr TW_UINT16 TWLG_VIETNAMESE = 113;

// ICAP_LIGHTPATH
inline constexpr TW_UINT16 TWLP_REFLECTIVE = 0;
inline constexpr TW_UINT16 TWLP_TRANSMISSIVE = 1;

// ICAP_LIGHTSOURCE
inline constexpr TW_UINT16 TWLS_RED = 0;
inline constexpr TW_UINT16 TWLS_GREEN = 1;
inline constexpr TW_UINT16 TWLS_BLUE = 2;
// Agrees with the TWFT_ filter colours up to 4 and then parts from them: 5 is ultraviolet light
// here but cyan there.
inline constexpr TW_UINT16 TWLS_NONE = 3;
inline constexpr TW_UINT16 TWLS_WHITE = 4;
inline constexpr TW_UINT16 TWLS_UV = 5;
inline constexpr TW_UINT16 TWLS_IR = 6;

// TWEI_MAGTYPE
inline constexpr TW_UINT16 TWMD_MICR = 0;
inline constexpr TW_UINT16 TWMD_RAW = 1;
// Says that the data could not be read properly, so this is a result to check before TWEI_MAGDATA
// is used.
inline constexpr TW_UINT16 TWMD_INVALID = 2;

// ICAP_MIRROR
inline constexpr TW_UINT16 TWMR_NONE = 0;
inline constexpr TW_UINT16 TWMR_VERTICAL = 1;
inline constexpr TW_UINT16 TWMR_HORIZONTAL = 2;

// ICAP_NOISEFILTER
inline constexpr TW_UINT16 TWNF_NONE = 0;
inline constexpr TW_UINT16 TWNF_AUTO = 1;
inline constexpr TW_UINT16 TWNF_LONEPIXEL = 2;
inline constexpr TW_UINT16 TWNF_MAJORITYRULE = 3;

// ICAP_ORIENTATION
inline constexpr TW_UINT16 TWOR_ROT0 = 0;
// The same number as TWOR_ROT0, as TWOR_LANDSCAPE is TWOR_ROT270 and not TWOR_ROT90.
inline constexpr TW_UINT16 TWOR_PORTRAIT = 0;
inline constexpr TW_UINT16 TWOR_ROT90 = 1;
inline constexpr TW_UINT16 TWOR_ROT180 = 2;
// From 0 to 3 the value times 90 is the angle, here 270. From TWOR_AUTO on the source decides, and
// the multiplication gives nonsense.
inline constexpr TW_UINT16 TWOR_ROT270 = 3;
inline constexpr TW_UINT16 TWOR_LANDSCAPE = 3;
inline constexpr TW_UINT16 TWOR_AUTO = 4;
inline constexpr TW_UINT16 TWOR_AUTOTEXT = 5;
inline constexpr TW_UINT16 TWOR_AUTOPICTURE = 6;

// ICAP_OVERSCAN
inline constexpr TW_UINT16 TWOV_NONE = 0;
inline constexpr TW_UINT16 TWOV_AUTO = 1;
inline constexpr TW_UINT16 TWOV_TOPBOTTOM = 2;
inline constexpr TW_UINT16 TWOV_LEFTRIGHT = 3;
inline constexpr TW_UINT16 TWOV_ALL = 4;

// TW_PALETTE8::PaletteType
inline constexpr TW_UINT16 TWPA_RGB = 0;
// Tells how the channels of TW_ELEMENT8 are to be read.
inline constexpr TW_UINT16 TWPA_GRAY = 1;
inline constexpr TW_UINT16 TWPA_CMY = 2;

// ICAP_PLANARCHUNKY
inline constexpr TW_UINT16 TWPC_CHUNKY = 0;
// The samples of one colour are stored together, so a memory transfer delivers planes that have to
// be interleaved for a common bitmap.
inline constexpr TW_UINT16 TWPC_PLANAR = 1;

// ICAP_PIXELFLAVOR and CAP_PRINTERFONTSTYLE, which share a prefix
inline constexpr TW_UINT16 TWPF_CHOCOLATE = 0;
inline constexpr TW_UINT16 TWPF_NORMAL = 0;
// A pixel value of 0 is the lightest shade, and with TWPF_CHOCOLATE the darkest. Ignoring the
// difference gives a negative.
inline constexpr TW_UINT16 TWPF_VANILLA = 1;
// A font style with the same number as TWPF_VANILLA. Only the capability asked for tells which is
// meant.
inline constexpr TW_UINT16 TWPF_BOLD = 1;
inline constexpr TW_UINT16 TWPF_ITALIC = 2;
inline constexpr TW_UINT16 TWPF_LARGESIZE = 3;
inline constexpr TW_UINT16 TWPF_SMALLSIZE = 4;

// CAP_PAPERHANDLING
inline constexpr TW_UINT16 TWPH_NORMAL = 0;
inline constexpr TW_UINT16 TWPH_FRAGILE = 1;
inline constexpr TW_UINT16 TWPH_THICK = 2;
inline constexpr TW_UINT16 TWPH_TRIFOLD = 3;
inline constexpr TW_UINT16 TWPH_PHOTOGRAPH = 4;

// CAP_PRINTERMODE
inline constexpr TW_UINT16 TWPM_SINGLESTRING = 0;
inline constexpr TW_UINT16 TWPM_MULTISTRING = 1;
inline constexpr TW_UINT16 TWPM_COMPOUNDSTRING = 2;
inline constexpr TW_UINT16 TWPM_IMAGEADDRESSSTRING = 3;

// CAP_PRINTER
inline constexpr TW_UINT16 TWPR_IMPRINTERTOPBEFORE = 0;
// The eight positions are built up from parts: 4 for an endorser, 2 for the bottom, 1 for after
// the scan. TWPR_ENDORSERBOTTOMAFTER is 4 + 2 + 1 = 7.
inline constexpr TW_UINT16 TWPR_IMPRINTERTOPAFTER = 1;
inline constexpr TW_UINT16 TWPR_IMPRINTERBOTTOMBEFORE = 2;
inline constexpr TW_UINT16 TWPR_IMPRINTERBOTTOMAFTER = 3;
inline constexpr TW_UINT16 TWPR_ENDORSERTOPBEFORE = 4;
inline constexpr TW_UINT16 TWPR_ENDORSERTOPAFTER = 5;
inline constexpr TW_UINT16 TWPR_ENDORSERBOTTOMBEFORE = 6;
inline constexpr TW_UINT16 TWPR_ENDORSERBOTTOMAFTER = 7;

// CAP_POWERSUPPLY
inline constexpr TW_UINT16 TWPS_EXTERNAL = 0;
inline constexpr TW_UINT16 TWPS_BATTERY = 1;

// ICAP_PIXELTYPE
inline constexpr TW_UINT16 TWPT_BW = 0;
inline constexpr TW_UINT16 TWPT_GRAY = 1;
inline constexpr TW_UINT16 TWPT_RGB = 2;
// The pixels are indexes, and the image needs the colours from DAT_PALETTE8 to be shown.
inline constexpr TW_UINT16 TWPT_PALETTE = 3;
inline constexpr TW_UINT16 TWPT_CMY = 4;
inline constexpr TW_UINT16 TWPT_CMYK = 5;
inline constexpr TW_UINT16 TWPT_YUV = 6;
inline constexpr TW_UINT16 TWPT_YUVK = 7;
inline constexpr TW_UINT16 TWPT_CIEXYZ = 8;
inline constexpr TW_UINT16 TWPT_LAB = 9;
inline constexpr TW_UINT16 TWPT_SRGB = 10;
inline constexpr TW_UINT16 TWPT_SCRGB = 11;
// Shares 11 with TWPT_SCRGB.
inline constexpr TW_UINT16 TWPT_SRGB64 = 11;  // retired
inline constexpr TW_UINT16 TWPT_BGR = 12;     // retired
inline constexpr TW_UINT16 TWPT_CIELAB = 13;  // retired
inline constexpr TW_UINT16 TWPT_CIELUV = 14;  // retired
inline constexpr TW_UINT16 TWPT_YCBCR = 15;   // retired
// Comes after the retired numbers 12 to 15, so the usable values have a gap.
inline constexpr TW_UINT16 TWPT_INFRARED = 16;

// CAP_SEGMENTED
inline constexpr TW_UINT16 TWSG_NONE = 0;
inline constexpr TW_UINT16 TWSG_AUTO = 1;
inline constexpr TW_UINT16 TWSG_MANUAL = 2;

// ICAP_SUPPORTEDSIZES
inline constexpr TW_UINT16 TWSS_NONE = 0;
inline constexpr TW_UINT16 TWSS_A4 = 1;
// An older name for the same number as TWSS_A4. Several retired names below double a current one
// this way.
inline constexpr TW_UINT16 TWSS_A4LETTER = 1;  // retired
inline constexpr TW_UINT16 TWSS_JISB5 = 2;
inline constexpr TW_UINT16 TWSS_B5LETTER = 2;  // retired
inline constexpr TW_UINT16 TWSS_USLETTER = 3;
inline constexpr TW_UINT16 TWSS_USLEGAL = 4;
inline constexpr TW_UINT16 TWSS_A5 = 5;
// ISO and JIS sheets of the same B number differ in size. The plain B4 below is the ISO sheet, but
// B5LETTER above is the JIS one.
inline constexpr TW_UINT16 TWSS_ISOB4 = 6;
inline constexpr TW_UINT16 TWSS_B4 = 6;  // retired
inline constexpr TW_UINT16 TWSS_ISOB6 = 7;
inline constexpr TW_UINT16 TWSS_B6 = 7;  // retired
inline constexpr TW_UINT16 TWSS_B = 8;   // retired
inline constexpr TW_UINT16 TWSS_USLEDGER = 9;
inline constexpr TW_UINT16 TWSS_USEXECUTIVE = 10;
inline constexpr TW_UINT16 TWSS_A3 = 11;
inline constexpr TW_UINT16 TWSS_ISOB3 = 12;
inline constexpr TW_UINT16 TWSS_B3 = 12;  // retired
inline constexpr TW_UINT16 TWSS_A6 = 13;
inline constexpr TW_UINT16 TWSS_C4 = 14;
inline constexpr TW_UINT16 TWSS_C5 = 15;
inline constexpr TW_UINT16 TWSS_C6 = 16;
// The numbers follow neither size nor name: A3 is 11, A4 is 1 and A0 is 19. Sizes have to be
// looked up in a table.
inline constexpr TW_UINT16 TWSS_4A0 = 17;
inline constexpr TW_UINT16 TWSS_2A0 = 18;
inline constexpr TW_UINT16 TWSS_A0 = 19;
inline constexpr TW_UINT16 TWSS_A1 = 20;
inline constexpr TW_UINT16 TWSS_A2 = 21;
inline constexpr TW_UINT16 TWSS_A7 = 22;
inline constexpr TW_UINT16 TWSS_A8 = 23;
inline constexpr TW_UINT16 TWSS_A9 = 24;
inline constexpr TW_UINT16 TWSS_A10 = 25;
inline constexpr TW_UINT16 TWSS_ISOB0 = 26;
inline constexpr TW_UINT16 TWSS_ISOB1 = 27;
inline constexpr TW_UINT16 TWSS_ISOB2 = 28;
// B3, B4 and B6 of the ISO series were numbered above, so this run goes from B2 to B5 and then to
// B7.
inline constexpr TW_UINT16 TWSS_ISOB5 = 29;
inline constexpr TW_UINT16 TWSS_ISOB7 = 30;
inline constexpr TW_UINT16 TWSS_ISOB8 = 31;
inline constexpr TW_UINT16 TWSS_ISOB9 = 32;
inline constexpr TW_UINT16 TWSS_ISOB10 = 33;
inline constexpr TW_UINT16 TWSS_JISB0 = 34;
inline constexpr TW_UINT16 TWSS_JISB1 = 35;
inline constexpr TW_UINT16 TWSS_JISB2 = 36;
inline constexpr TW_UINT16 TWSS_JISB3 = 37;
inline constexpr TW_UINT16 TWSS_JISB4 = 38;
// Follows JISB4 directly, because JISB5 is 2. The number is 34 + n up to B4 but 33 + n from B6 on:
// B6 is 39.
inline constexpr TW_UINT16 TWSS_JISB6 = 39;
inline constexpr TW_UINT16 TWSS_JISB7 = 40;
inline constexpr TW_UINT16 TWSS_JISB8 = 41;
inline constexpr TW_UINT16 TWSS_JISB9 = 42;
inline constexpr TW_UINT16 TWSS_JISB10 = 43;
inline constexpr TW_UINT16 TWSS_C0 = 44;
inline constexpr TW_UINT16 TWSS_C1 = 45;
inline constexpr TW_UINT16 TWSS_C2 = 46;
inline constexpr TW_UINT16 TWSS_C3 = 47;
inline constexpr TW_UINT16 TWSS_C7 = 48;
inline constexpr TW_UINT16 TWSS_C8 = 49;
inline constexpr TW_UINT16 TWSS_C9 = 50;
inline constexpr TW_UINT16 TWSS_C10 = 51;
inline constexpr TW_UINT16 TWSS_USSTATEMENT = 52;
inline constexpr TW_UINT16 TWSS_BUSINESSCARD = 53;
// Stands for the largest area the device can scan, so it has no fixed dimensions.
inline constexpr TW_UINT16 TWSS_MAXSIZE = 54;

// ICAP_XFERMECH
inline constexpr TW_UINT16 TWSX_NATIVE = 0;
// Each mechanism has its own DAT_: native uses DAT_IMAGENATIVEXFER, file DAT_IMAGEFILEXFER, memory
// DAT_IMAGEMEMXFER and the last one DAT_IMAGEMEMFILEXFER.
inline constexpr TW_UINT16 TWSX_FILE = 1;
inline constexpr TW_UINT16 TWSX_MEMORY = 2;
inline constexpr TW_UINT16 TWSX_FILE2 = 3;  // retired
// Delivers a complete image file in buffers. The pieces are to be joined as bytes of a file and
// not read as rows of pixels.
inline constexpr TW_UINT16 TWSX_MEMFILE = 4;

// ICAP_UNITS
inline constexpr TW_UINT16 TWUN_INCHES = 0;
// One inch is 2.54 centimetres, 6 picas, 72 points, 1440 twips or 25.4 millimetres.
inline constexpr TW_UINT16 TWUN_CENTIMETERS = 1;
inline constexpr TW_UINT16 TWUN_PICAS = 2;
inline constexpr TW_UINT16 TWUN_POINTS = 3;
// TW_FIX32::Whole ends at 32767, which is about 22.7 inches in this unit, so long documents may
// not fit. A width of 8.5 inches is 12240.
inline constexpr TW_UINT16 TWUN_TWIPS = 4;
// Has no fixed relation to the other units. Converting needs the resolution: 8.5 inches at 300 per
// inch are 2550 pixels.
inline constexpr TW_UINT16 TWUN_PIXELS = 5;
inline constexpr TW_UINT16 TWUN_MILLIMETERS = 6;

// CAP_DOUBLEFEEDDETECTIONSENSITIVITY
inline constexpr TW_UINT16 TWUS_LOW = 0;
inline constexpr TW_UINT16 TWUS_MEDIUM = 1;
inline constexpr TW_UINT16 TWUS_HIGH = 2;
