// Shared with the resource compiler, hence a macro.
#pragma once

#define IDD_CANCEL_PRINTING 116
