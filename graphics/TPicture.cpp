/*
 * Owns at most one graphic and forwards size queries to it, reporting 0 and empty when none is
 * held. Every replacement, through SetGraphic or Assign, fires OnChange afterwards.
 */
#include "graphics/TPicture.h"

#include "base/Exceptions.h"
#include "graphics/TBitmap.h"
#include "graphics/TGraphic.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic)
{
    graphic_ = std::move(graphic);
    Changed();
}

bool TPicture::Empty() const
{
    return !graphic_ || graphic_->Empty();
}

int TPicture::Width() const
{
    return graphic_ ? graphic_->Width() : 0;
}

int TPicture::Height() const
{
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::Assign(const TPicture& source)
{
    // Assigning to itself changes nothing and fires no OnChange.
    if (&source == this)
        return;
    if (!source.graphic_) {
        SetGraphic(nullptr);
        return;
    }
    // Only bitmaps are copied; any other kind throws before this picture is touched.
    const auto* bitmap = dynamic_cast<const TBitmap*>(source.graphic_.get());
    if (!bitmap)
        throw EConvertError("Cannot assign this kind of picture");
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*bitmap);
    SetGraphic(std::move(copy));
}

void TPicture::Changed()
{
    if (OnChange)
        OnChange();
}
