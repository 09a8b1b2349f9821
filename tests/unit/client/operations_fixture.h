// The shared operations on their own, with everything running in this process.
#pragma once

#include <gmock/gmock.h>

#include "client/browser_add_on_base.h"
#include "support/test_dib.h"

class TestOperations : public CBrowserAddOnBase {
public:
    void Add(GlobalBlock dib) { AddImage({std::move(dib)}).value(); }
    GlobalBlock Image(int32_t number) { return CloneImageData(number); }

    // Whether the operation that gave `succeeded` failed for that reason.
    testing::AssertionResult FailedWith(bool succeeded, ErrorCode code) const {
        if (!succeeded && GetErrorCode() == code) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "it gave " << succeeded << " with error " << ToInt(GetErrorCode());
    }

    using CBrowserAddOnBase::DownloadImage;
    using CBrowserAddOnBase::m_WiaDeviceNames;
    using CBrowserAddOnBase::RunInBackground;
};

// White, with a black rectangle.
inline GlobalBlock MakeMarkedPage(int width, int height, const RECT& mark) {
    return MakeColorDib(width, height, [&](int x, int y) { return ::PtInRect(&mark, {x, y}) ? kBlack : kWhite; });
}
