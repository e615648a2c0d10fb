#pragma once

#include "graphics/Types.h"
#include "thumbnail/ThumbnailBox.h"
#include "thumbnail/ThumbnailSize.h"

// How one thumbnail is made of a picture: the whole picture is scaled to `scaled` (the stored sides, what the
// decoding makes), and the thumbnail is the part `kept` of that picture as shown.
struct TThumbnailPlan {
    TThumbnailSize scaled;
    // Whether a part is cut away (--crop); otherwise kept is the whole scaled picture as shown.
    bool cropped = false;
    // In the scaled picture as shown: the part the thumbnail keeps. A cropped plan keeps its centre; an attention
    // crop then moves it (AttentionOrigin).
    TRect kept;
};

// The plan for size asked of a picture stored width x height, shown with its sides exchanged when swapped.
// A plain size without a crop is StoredThumbnailSize's; a box without a crop fits inside it (FitThumbnailSize on the
// sides as shown; without enlarge, a picture within the box keeps its own size). With a crop a plain size n is the
// box n x n (a size below 1 has no box and is sized as without a crop): the picture is scaled to cover the box
// (CoverThumbnailSize) and the box's part of it is kept; without enlarge a picture that would be enlarged keeps its
// own size and as much of the box as it covers. The centre part is kept, the odd pixel of an odd excess cut from
// the right or the bottom.
TThumbnailPlan PlanThumbnail(const TThumbnailBox& size, TCrop crop, bool enlarge, int width, int height, bool swapped);
