/*
 * Looks for mistyped markers in a prototype and in the mail texts, either as a gate before a run
 * of letters or as a command of its own. Both ways go through suspectsOf(), which hands the
 * prototype and the texts to PrototypeCheck, and print what it finds with list(). They differ in
 * how they treat a DescribedError: the gate lets the run go on, the command reports it and fails.
 */
#include "merge/batch/MarkerCheck.h"

#include "merge/core/PrototypeCheck.h"
#include "platform/core/DescribedError.h"
#include "platform/office/LibreOffice.h"

#include <QDir>
#include <QFile>

namespace {

// The texts of the message as the options give them; a body that cannot
// be read is the mail run's to report.
PrototypeCheck::MessageTexts messageTexts(const MailOptions &mail)
{
    // A body that cannot be opened stays empty here, so the prototype, subject and attachment name
    // are still checked.
    PrototypeCheck::MessageTexts texts;
    texts.subject = mail.subject;
    texts.attachmentName = mail.attachmentName;
    if (!mail.bodyFile.isEmpty()) {
        QFile body(mail.bodyFile);
        if (body.open(QIODevice::ReadOnly))
            texts.body = QString::fromUtf8(body.readAll());
    }
    return texts;
}

QList<MarkerSuspect> suspectsOf(const QString &prototype, const MailOptions &mail)
{
    LibreOffice office;
    return PrototypeCheck::run(office, prototype, messageTexts(mail));
}

void list(const QList<MarkerSuspect> &suspects, QTextStream &stream)
{
    for (const MarkerSuspect &suspect : suspects)
        stream << QStringLiteral("  ") << suspect.line() << Qt::endl;
}

} // namespace

namespace MarkerCheck {

std::optional<int> refuseSuspects(const BatchOptions &options, QTextStream &err)
{
    // Tested first so that LibreOffice is not set up for a run that makes no letters or has waived
    // the check.
    if (options.ignoreUnknownMarkers || !options.makesLetters())
        return std::nullopt;
    QList<MarkerSuspect> suspects;
    try {
        suspects = suspectsOf(options.prototype, options.mail);
    } catch (const DescribedError &) {
        // The same answer as for a clean check, so nullopt does not prove that the prototype can
        // be read.
        return std::nullopt;
    }
    if (suspects.isEmpty())
        return std::nullopt;
    err << QStringLiteral("plicora-merge: marcatori scritti male nel prototipo o nei testi del messaggio, "
                          "nessuna lettera scritta né inviata (--ignore-unknown-markers per procedere "
                          "lo stesso):")
        << Qt::endl;
    list(suspects, err);
    return int(BatchOptions::UsageError);
}

// Works on options.checkPrototype, not options.prototype, and does not consult
// ignoreUnknownMarkers.
int checkOnly(const BatchOptions &options, QTextStream &out, QTextStream &err)
{
    const QString shown = QDir::toNativeSeparators(options.checkPrototype);
    QList<MarkerSuspect> suspects;
    try {
        suspects = suspectsOf(options.checkPrototype, options.mail);
    } catch (const DescribedError &e) {
        err << QStringLiteral("plicora-merge: ") << e.description() << Qt::endl;
        return BatchOptions::Failed;
    }
    if (suspects.isEmpty()) {
        // Quiet drops only this line; suspects and errors are still written.
        if (!options.quiet)
            out << QStringLiteral("Nessun marcatore da segnalare in %1").arg(shown) << Qt::endl;
        return BatchOptions::Written;
    }
    // The path is filled in last, so a "%1" in a folder name is not taken for a placeholder.
    out << (suspects.size() == 1
            ? QStringLiteral("1 marcatore da controllare in %1:").arg(shown)
            : QStringLiteral("%1 marcatori da controllare in %2:").arg(suspects.size()).arg(shown))
        << Qt::endl;
    list(suspects, out);
    return BatchOptions::Failed;
}

} // namespace MarkerCheck
