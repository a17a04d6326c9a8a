#pragma once

#include "platform/widgets/Twips.h"

#include <QSize>

// The main window's size as set at start-up, in twips: the window opens at
// it, and comes back to it when the template designer gives it back.
namespace MainWindowSize {

constexpr int SavedWidth = 8475;
constexpr int SavedHeight = 6555;

inline QSize saved()
{
    return { Twips::toPixels(SavedWidth), Twips::toPixels(SavedHeight) };
}

} // namespace MainWindowSize
