/*
 * Turns a twips rectangle into pixels, rounding each value separately.
 */
#include "platform/widgets/Twips.h"

namespace Twips {

QRect rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

} // namespace Twips
