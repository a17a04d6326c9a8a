/*
 * Turns print preferences into text in a settings store and back. Offsets are written and read as
 * the same "X,Y" text, so the parser that reports mistakes to a caller also screens what the store
 * returns.
 */
#include "merge/post/PostSettings.h"

#include "platform/core/SettingsStore.h"

#include <QStringList>
#include <QUrl>
#include <cmath>

namespace {

const QString application = QStringLiteral("Plicora");
const QString section = QStringLiteral("Stampa");

// One key a printer; names may hold anything a queue or a URI holds.
QString offsetKey(const QString &printer)
{
    // Percent-encoding turns a slash in the name into %2F, so a URI adds no further levels to the
    // key.
    return QStringLiteral("Scostamento/")
        + (printer.isEmpty() ? QStringLiteral("_predefinita")
                             : QString::fromLatin1(QUrl::toPercentEncoding(printer)));
}

} // namespace

namespace PostSettings {

bool capitals(const SettingsStore &store)
{
    // Any stored text other than "0" counts as on.
    return store.value(application, section, QStringLiteral("IndirizziInMaiuscolo")) != QLatin1String("0");
}

void setCapitals(SettingsStore &store, bool capitals)
{
    store.setValue(application, section, QStringLiteral("IndirizziInMaiuscolo"),
        capitals ? QStringLiteral("1") : QStringLiteral("0"));
}

QPointF offset(const SettingsStore &store, const QString &printer)
{
    // Stored text that does not parse or is out of range gives 0,0; the message is dropped.
    QString ignored;
    return parseOffset(store.value(application, section, offsetKey(printer)), ignored).value_or(QPointF());
}

void setOffset(SettingsStore &store, const QString &printer, const QPointF &offsetMm)
{
    store.setValue(application, section, offsetKey(printer), offsetText(offsetMm));
}

std::optional<QPointF> parseOffset(const QString &text, QString &error)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool xOk = false;
    bool yOk = false;
    const double x = parts.value(0).trimmed().toDouble(&xOk);
    const double y = parts.value(1).trimmed().toDouble(&yOk);
    if (parts.size() != 2 || !xOk || !yOk || !std::isfinite(x) || !std::isfinite(y)) {
        error
            = QStringLiteral("Scostamento non valido: \"%1\" (atteso X,Y in millimetri, per esempio 2,-1.5)")
                  .arg(text);
        return std::nullopt;
    }
    // Exactly 20 or -20 still passes.
    if (std::abs(x) > largestOffsetMm || std::abs(y) > largestOffsetMm) {
        error = QStringLiteral("Scostamento troppo grande: \"%1\" (al più %2 mm per lato)")
                    .arg(text)
                    .arg(largestOffsetMm);
        return std::nullopt;
    }
    return QPointF(x, y);
}

QString offsetText(const QPointF &offsetMm)
{
    // QString::number writes a decimal point whatever the locale, leaving the comma as separator
    // only.
    return QStringLiteral("%1,%2").arg(
        QString::number(offsetMm.x(), 'g', 6), QString::number(offsetMm.y(), 'g', 6));
}

} // namespace PostSettings
