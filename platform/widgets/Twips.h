#pragma once

#include <QRect>

// Layouts are designed in twips; at 96 dpi one pixel is 15 twips.
namespace Twips {

constexpr int perPixel = 15;

constexpr int toPixels(int twips)
{
    return twips >= 0 ? (twips + perPixel / 2) / perPixel : -((-twips + perPixel / 2) / perPixel);
}

constexpr int fromPixels(int pixels)
{
    return pixels * perPixel;
}

QRect rect(int left, int top, int width, int height);

} // namespace Twips
