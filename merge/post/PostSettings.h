#pragma once

#include <QPointF>
#include <QString>
#include <optional>

class SettingsStore;

// What the window and plicora-merge keep for paper mail under "Stampa" in
// the settings store: whether the last line of an address is in capitals
// ("Indirizzi in maiuscolo", on unless switched off) and, for each
// printer, how far it shifts what it prints (the offset to make up for,
// in millimetres, x to the right and y down; none until calibrated).
namespace PostSettings {

bool capitals(const SettingsStore &store);
void setCapitals(SettingsStore &store, bool capitals);

// `printer` as the print system names it; empty: the default printer.
QPointF offset(const SettingsStore &store, const QString &printer);
void setOffset(SettingsStore &store, const QString &printer, const QPointF &offsetMm);

// The farthest a printer is made up for, either way.
constexpr double largestOffsetMm = 20;

// "X,Y" in millimetres ("2,-1.5", a decimal point); nullopt on a mistake,
// with one Italian line in `error`.
std::optional<QPointF> parseOffset(const QString &text, QString &error);
// As parseOffset reads it: "2,-1.5".
QString offsetText(const QPointF &offsetMm);

} // namespace PostSettings
