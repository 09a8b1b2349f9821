// The two versions of the modules that tests/doubles builds for tests that replace one by the other: an
// image-processing module (image_process_double), a barcode reader (odd_recognition_module) and the virtual camera
// (camera_double).
#pragma once

#include <string>
#include <string_view>

#include "addons/image_process_front.h"
#include "foundation/paths.h"
#include "support/temp_folder.h"
#include "support/test_dib.h"

inline constexpr char kImageProcessModule[] = "x64\\ImageProcessx64.dll";

// The bytes of the build `doubles\STEM_VERSION.dll`.
inline std::string VersionedDouble(std::string_view stem, int version) {
    const std::string name = "doubles\\" + std::string(stem) + '_' + std::to_string(version) + ".dll";
    return ReadTestFile(JoinPath(GetThisModuleFolder(), name));
}

inline std::string VersionedModule(int version) {
    return VersionedDouble("versioned_image_process", version);
}

// The format of each barcode that it reads is its version.
inline std::string VersionedBarcodeReader(int version) {
    return VersionedDouble("versioned_recognition", version);
}

// The width of its first camera's pictures is 160 times its version.
inline std::string VersionedCamera(int version) {
    return VersionedDouble("versioned_camera", version);
}

// The width of what the module makes is its version; 0 when the call failed.
inline int32_t VersionOfCall() {
    const AddOnResult<GlobalBlock> made = CImageProcessAddOn().ConvertToBW(MakeSolidDib(1, 1, kWhite), "");
    return made.value ? ViewOf(made.value).Width() : 0;
}
