#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

// An envelope size with its address window, in millimetres from the top
// left corner of the envelope lying landscape, flap at the back.
struct EnvelopeFormat
{
    QString name;
    double widthMm = 0;
    double heightMm = 0;
    QRectF window; // where the recipient's address goes
    QRectF sender; // where the sender goes: top left

    // "DL", "C5/6", "C6", "C5" or "C4", letter case ignored, the window on
    // the right; nullopt otherwise, with one Italian line in `error`.
    static std::optional<EnvelopeFormat> parse(const QString &text, QString &error);

    // The sizes for help texts and lists: "DL (220 x 110 mm)".
    static QStringList names();

    // Moves the window: "right" (where parse puts it), "left", or "X,Y",
    // its top left corner in millimetres from the envelope's (decimal
    // point). Returns why it cannot go there in one Italian line, or empty.
    QString placeWindow(const QString &where);
};
