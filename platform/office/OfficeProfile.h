#pragma once

#include <QString>

// What a private office profile needs before its office starts: the
// office's version, and the Italian settings its documents are made with.
//
// An office runs its graphics self-tests (some 3.5 s of drawing into large
// bitmaps) at every start on a profile that has not recorded the office's
// version, and it records the version only when it shows a start window,
// which a background office never does. So every start of a headless
// office paid for them. Recording the version ourselves takes the start
// down to well under a second.
namespace OfficeProfile {

// The office's version as its own configuration states it ("7.4"), read
// from the installation `officeProgram` (the soffice program, looked for
// on PATH without a folder; a link to it is followed) belongs to. Empty when it cannot be found.
QString installedVersion(const QString &officeProgram);

// Records `version` as the last one that ran on the profile in
// `profileFolder` (created if missing), keeping every other setting there.
// A profile that already records it is not touched. Returns false, leaving
// the profile as it was, when it cannot be read or written: the office then
// only starts slower.
bool recordVersion(const QString &profileFolder, const QString &version);

// Records Italian settings, whatever the system's locale (a fresh system has
// only C): the office's locale it-IT (A4 paper, metric measures), Italian
// for the text of new documents, centimetres in Writer. Kept as
// recordVersion keeps the rest; false when the profile cannot be written.
bool recordItalianSettings(const QString &profileFolder);

// Records whether the office checks spelling as it goes and collects the
// words of every document it holds for word completion. Both run whenever
// the office waits for its next call and take turns with the work asked of
// it: converting letters, an office spent a third of its time on them. So
// they are off (`on` false) for an office that shows nothing, and on, as
// LibreOffice has them, for one that shows letters to the user. Kept as
// recordVersion keeps the rest; false when the profile cannot be written.
bool recordBackgroundChecks(const QString &profileFolder, bool on);

// Records whether the office may use a Java runtime. While it may, every
// start has the office's launcher run Java to check the runtime it chose
// (some 50 ms and as much processor time an office, before anything else).
// An office that shows nothing never needs Java: off (`on` false) for it,
// and as LibreOffice has it for one that shows letters to the user, whose
// wizards and extensions may. Kept in the profile's Java settings, their
// other entries as they were; false when they cannot be written.
bool recordJava(const QString &profileFolder, bool on);

} // namespace OfficeProfile
