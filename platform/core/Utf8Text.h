#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Text a person wrote in a file (a message body, a sender block): read as
// UTF-8 only when it is UTF-8, so that a file saved in another encoding is
// refused with a clear word rather than reaching clients as "perch� �".
namespace Utf8Text {

// The text of `bytes`; nullopt when they are not valid UTF-8.
[[nodiscard]] std::optional<QString> decode(const QByteArray &bytes);

// "Il file FILE non è in UTF-8", the file shown as the system writes paths.
[[nodiscard]] QString notUtf8(const QString &path);

} // namespace Utf8Text
