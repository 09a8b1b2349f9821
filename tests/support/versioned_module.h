// The two versions of an image-processing module that tests/doubles/image_process_double builds, for tests that
// replace one by the other.
#pragma once

#include <string>

#include "addons/image_process_front.h"
#include "foundation/paths.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"

inline constexpr char kImageProcessModule[] = "x64\\ImageProcessx64.dll";

inline std::string VersionedModule(int version) {
    const std::string name = "doubles\\versioned_image_process_" + std::to_string(version) + ".dll";
    return ReadTestFile(JoinPath(GetThisModuleFolder(), name));
}

// The width of what the module makes is its version; 0 when the call failed.
inline int32_t VersionOfCall() {
    const AddOnResult<GlobalBlock> made = CImageProcessAddOn().ConvertToBW(MakeSolidDib(1, 1, kWhite), "");
    return made.value ? ViewOf(made.value).Width() : 0;
}
