#pragma once

#include <QRectF>
#include <QString>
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

    // "DL", "C5" or "C4", letter case ignored; nullopt otherwise, with one
    // Italian line in `error`.
    static std::optional<EnvelopeFormat> parse(const QString &text, QString &error);
};
