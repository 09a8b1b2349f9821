#include "handlers/command_table.h"

#include "foundation/immortal.h"
#include "handlers/ftp_commands.h"
#include "handlers/image_commands.h"
#include "handlers/recognition_commands.h"
#include "handlers/scanning_commands.h"
#include "handlers/webcam_commands.h"

namespace {

TwainTaskCommandMap BuildCommandTable() {
    const std::vector<CommandFamily> families = {
        StatusCommands(),        //
        SourceCommands(),        //
        ScanPropertyCommands(),  //
        CapabilityCommands(),    //
        BufferCommands(),        //
        EditingCommands(),       //
        LoadCommands(),          //
        SaveCommands(),          //
        OutputCommands(),        //
        PdfCommands(),           //
        TiffCommands(),          //
        WebcamCommands(),        //
        FtpCommands(),           //
        FileCommands(),          //
        StorageCommands(),       //
        PageAnalysisCommands(),  //
        OcrCommands(),           //
    };
    return TwainTaskCommandMap(families);
}

}  // namespace

const TwainTaskCommandMap& GetCommandTable() {
    static Immortal<TwainTaskCommandMap> table(BuildCommandTable());
    return *table;
}
