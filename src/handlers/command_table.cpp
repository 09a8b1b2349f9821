#include "handlers/command_table.h"

#include "foundation/immortal.h"
#include "handlers/command_families.h"

namespace {

TwainTaskCommandMap BuildCommandTable() {
    return TwainTaskCommandMap({SourceCommands(), ScanPropertyCommands(), CapabilityCommands(), WebcamCommands(),
                                BufferCommands(), EditingCommands(), PageAnalysisCommands(), OcrCommands(),
                                LoadCommands(), SaveCommands(), OutputCommands(), PdfCommands(), TiffCommands(),
                                FtpCommands(), FileCommands(), StorageCommands(), StatusCommands()});
}

}  // namespace

const TwainTaskCommandMap& GetCommandTable() {
    static Immortal<TwainTaskCommandMap> table(BuildCommandTable());
    return *table;
}
