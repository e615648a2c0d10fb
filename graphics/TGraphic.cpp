/*
 * Base behaviour for picture kinds: reading from a window description always fails.
 */
#include "graphics/TGraphic.h"

#include "base/Exceptions.h"

void TGraphic::ReadData(const std::uint8_t*, std::size_t)
{
    throw EInvalidGraphic("This kind of picture cannot be read from a window description");
}
