#pragma once

#include "archive/core/RecipientSelection.h"
#include "merge/batch/BatchOptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class Archive;
class Printer;
class QTextStream;
class SettingsStore;

// The paper mail steps of plicora-merge: address labels or envelopes
// instead of letters, and the run's PDF sent to a printer.
namespace PaperMail {

// The sender's lines from --sender-file (UTF-8 text, blank lines dropped);
// none without a file. On an unreadable or overlong file returns nullopt
// with one Italian line in `error`.
std::optional<QStringList> readSender(const QString &path, QString &error);

// The whole run for --labels or --envelope: one label or envelope per
// client of `letters` (rows read from `archive`), written at `target` (its
// extension names the format) and, with --print, printed; `target` empty:
// only printed. Addresses in capitals and the printer's offset as
// `settings` keep them (--labels-offset given is kept there for that
// printer). Clients whose address is incomplete or had to be cut, and a
// sender that had to be cut, are named on `err`, as are failures; the
// closing lines go to `out` unless --quiet. Returns the exit code.
int writeLabelsOrEnvelopes(const Archive &archive, const QList<Recipient> &letters,
    const BatchOptions &options, const QStringList &sender, Printer &printer, const QString &target,
    SettingsStore &settings, QTextStream &out, QTextStream &err);

// --labels list [TEXT]: the catalogue's sheets matching TEXT on `out`, one
// a line; a catalogue that is not installed is said on `err`.
int listLabelSheets(const BatchOptions &options, QTextStream &out, QTextStream &err);

// --labels-calibrate: the test sheet of --labels with the printer's offset,
// written at --out and, with --print, printed. Returns the exit code.
int writeTestSheet(const BatchOptions &options, Printer &printer, SettingsStore &settings, QTextStream &out,
    QTextStream &err);

// Sends the PDF at `pdfPath` to the printer `options` name, with their
// duplex, copies, paper and tray; returns the print system's job id once it
// has accepted the job. Throws PrintError.
int print(Printer &printer, const BatchOptions &options, const QString &pdfPath, const QString &title);

// Asks the printer `options` name whether it would take the job, before
// any work. Throws PrintError.
void checkPrinter(Printer &printer, const BatchOptions &options);

// The closing line of a printed run: who accepted it, its job id.
QString printedLine(const BatchOptions &options, int jobId);

} // namespace PaperMail
