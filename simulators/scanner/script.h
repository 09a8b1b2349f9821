// What virtual-scanner.json, beside the source's file, tells the scanner to do. See docs/virtual-scanner.md.
#pragma once

#include <set>
#include <string>
#include <vector>

enum class Fault {
    None,
    // At a page:
    Jam,
    DoubleFeed,
    Cancel,
    Hang,
    Crash,
    Hold,
    FalseSize,
    CutJpeg,
    // Elsewhere:
    Offline,
    CrashOnOpen,
    HangOnList,
    CrashOnList,
    CrashOnSet,  // of faultCapability
    HoldOnSet,   // of faultCapability
    CrashOnEnable,
    EmptyFeederNotice,
};

// What the person at the scanner's dialog does.
enum class DialogUser { Scans, ScansAndCloses, Closes, Waits };

struct SScript {
    // The defaults when there is no file. Throws for a file that cannot be understood.
    static SScript Read();

    int sheets = 3;
    int resolution = 200;
    int pixelType = 2;
    std::vector<int> pixelTypes = {0, 1, 2, 3};  // offered
    std::vector<int> resolutions;                // offered as an enumeration; none: any from 25 to 1200
    bool duplex = true;
    bool framesEnumerated = false;  // ICAP_FRAMES as an enumeration of the current frame
    int noiseBits = 0;
    std::set<int> blankPages;
    std::vector<std::string> barcodes;
    std::string magneticData;

    Fault fault = Fault::None;
    int faultPage = 1;
    int faultCapability = 0;
    DialogUser dialog = DialogUser::Scans;

    std::set<int> unsupported;  // capabilities
    bool flatbed = true;
    bool ownContainersOnly = false;
    bool alignedRows = false;
    bool trace = false;
};

// A file beside the source's own.
std::string HomePath(const char* name);

// Until the file virtual-scanner.release exists beside the source's own. Messages flow meanwhile, as they do under a
// driver's progress window.
void WaitForRelease();
