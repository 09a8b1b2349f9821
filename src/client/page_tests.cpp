// Whether a page is blank, and how far it is tilted.
#include <algorithm>

#include "client/browser_add_on_base.h"
#include "foundation/scope_exit.h"
#include "imaging/image_filter.h"

namespace {

constexpr int32_t kMaxGrayLevel = 255;
constexpr float kMaxStdDev = 100;

// Above this, the mode is the height of the largest mark for the image-processing module, if that is installed.
constexpr int kLastFilterMode = 1;

}  // namespace

int32_t CBrowserAddOnBase::GetBlankImageThreshold() {
    ClearError();
    return static_cast<int32_t>(m_blankImageThreshold);
}

void CBrowserAddOnBase::SetBlankImageThreshold(int32_t threshold) {
    ClearError();
    // Out-of-range values are clamped without an error: 300 is stored as 255, and -5 as 0.
    m_blankImageThreshold = std::clamp(threshold, 0, kMaxGrayLevel);
}

float CBrowserAddOnBase::GetBlankImageMaxStdDev() {
    ClearError();
    return m_blankImageMaxStdDev;
}

void CBrowserAddOnBase::SetBlankImageMaxStdDev(float maximum) {
    ClearError();
    m_blankImageMaxStdDev = std::clamp(maximum, 0.0f, kMaxStdDev);
}

float CBrowserAddOnBase::GetBlankImageCurrentStdDev() {
    ClearError();
    return static_cast<float>(m_blankImageCurrentStdDev);
}

// Modes up to 1 go to CImageFilter. A higher one goes first to CImageProcessAddOn, with
// rect.bottom as its second height, and falls back to the filter when that gives no answer. False
// also stands for a missing image or a failed test, so the error must be read to tell these from a
// page with content.
bool CBrowserAddOnBase::IsBlankImage(int32_t number, const RECT& rect, int mode, MemberId operation) {
    const SharedDib dib = PeekImage(GetImage(number));
    if (!dib) return false;

    const BlankTest test{m_blankImageThreshold, m_blankImageMaxStdDev, rect, mode, /*shrink=*/true};
    BlankVerdict verdict;
    const bool judged = RunInBackground(operation, [&] {
        // In here, for the object may be destroyed as soon as the background operation is over.
        const ScopeExit keepMeasure([&] { m_blankImageCurrentStdDev = verdict.value; });
        const auto hasTexture =
            mode > kLastFilterMode ? CImageProcessAddOn().HasTexture(*dib, mode, rect.bottom) : std::nullopt;
        if (hasTexture) {
            verdict.blank = !*hasTexture;
            // keepMeasure runs on this path too, and stores the value that verdict began with,
            // since the module supplies no deviation.
            return ErrorCode::Success;
        }
        CImageFilter filter;
        verdict = filter.IsBlankImage(*dib, test);
        return MatchImageEditorErrorCode(filter.GetErrorCode());
    });
    // Reads locals only, because the object may be gone by now. The verdict counts only if the
    // operation succeeded.
    return judged && verdict.blank;
}

// Asks the image-processing module alone. Unlike IsBlankImage it has no filter to fall back on, so
// no answer from the module is an error.
bool CBrowserAddOnBase::IsBlankImage2(int32_t number, uint32_t maxMarkHeight, uint32_t minMarkHeight) {
    const SharedDib dib = PeekImage(GetImage(number));
    if (!dib) return false;
    const auto hasTexture = CImageProcessAddOn().HasTexture(*dib, maxMarkHeight, minMarkHeight);
    return hasTexture ? !*hasTexture : Fail(ErrorCode::ImageProcessModuleLoadFailed);
}

double CBrowserAddOnBase::GetSkewAngle(int32_t number, const RECT& rect) {
    const SharedDib dib = PeekImage(GetImage(number));
    // An angle of 0 is thus also the result for a missing image.
    return dib ? CImageFilter().GetSkewAngle(*dib, rect) : 0;
}

double CBrowserAddOnBase::GetSkewAngleOfDIB(ByteView dib) {
    ClearError();
    return CImageFilter().GetSkewAngle(dib);
}
