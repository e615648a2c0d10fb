#include "thumbnail/ThumbnailPlan.h"

#include <algorithm>

namespace {

TThumbnailSize Exchanged(const TThumbnailSize& size, bool swapped)
{
    return swapped ? TThumbnailSize{size.Height, size.Width} : size;
}

}  // namespace

TThumbnailPlan PlanThumbnail(const TThumbnailBox& size, TCrop crop, bool enlarge, int width, int height, bool swapped)
{
    TThumbnailPlan plan;
    const bool cropped = crop != TCrop::None && size.width >= 1 && size.height >= 1;
    if (!size.box && !cropped) {
        plan.scaled = StoredThumbnailSize(size.width, enlarge, width, height, swapped);
        const TThumbnailSize shown = Exchanged(plan.scaled, swapped);
        plan.kept = {0, 0, shown.Width, shown.Height};
        return plan;
    }
    const TThumbnailSize picture = Exchanged({width, height}, swapped);
    const bool within = picture.Width <= size.width && picture.Height <= size.height;
    TThumbnailSize shown;
    if (!cropped) {
        shown = !enlarge && within ? picture : FitThumbnailSize(size.width, size.height, picture.Width, picture.Height);
        plan.scaled = Exchanged(shown, swapped);
        plan.kept = {0, 0, shown.Width, shown.Height};
        return plan;
    }
    shown = CoverThumbnailSize(size.width, size.height, picture.Width, picture.Height);
    if (!enlarge && (shown.Width > picture.Width || shown.Height > picture.Height))
        shown = picture;
    plan.scaled = Exchanged(shown, swapped);
    plan.cropped = true;
    const int keptWidth = std::min(size.width, shown.Width);
    const int keptHeight = std::min(size.height, shown.Height);
    const int left = (shown.Width - keptWidth) / 2;
    const int top = (shown.Height - keptHeight) / 2;
    plan.kept = {left, top, left + keptWidth, top + keptHeight};
    return plan;
}
