#pragma once

#include "archive/core/RecipientSelection.h"
#include "merge/batch/FaxOptions.h"
#include "merge/batch/MailOptions.h"
#include "merge/post/EnvelopeFormat.h"
#include "merge/post/LabelFormat.h"
#include "platform/print/Printer.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The command line of plicora-merge: what its options (the rows of
// BatchOption) have read.
struct BatchOptions
{
    // Each office needs a private profile of its own, and there are eight.
    static constexpr int maxJobs = 8;

    // A recipient named on the command line, or a file of them (its path;
    // "-" for standard input), in the order given.
    struct Given
    {
        bool isFile = false;
        QString value;
        bool operator==(const Given &) const = default;
    };

    QString prototype;
    QStringList clientIds; // --client, in order
    QList<Given> given; // --client and --clients-file, in order
    SelectionCriteria selection;
    QString archive; // empty: found as the program finds it at start-up
    QMap<QString, QString> equipment; // client identifier -> equipment number (autoid)
    QString out;
    QString split; // a folder: one file per letter
    QString format = QStringLiteral("pdf"); // of the files written by --split
    int jobs = 0; // offices side by side; 0: one per processor core
    bool duplex = false; // every letter starts on a front page
    bool help = false;
    bool version = false;
    bool listEquipment = false; // --list-equipment: the chosen clients' pieces, nothing written
    bool quiet = false; // no progress line, no closing summary; warnings and errors still

    // Paper mail: the run straight to a printer, address labels, envelopes.
    bool print = false; // --print [DESTINATION]
    QString printer; // empty: the default printer
    PrintOptions printing; // --copies, --media, --tray; two-sided with --duplex
    std::optional<LabelFormat> labels; // --labels FORMAT: labels instead of letters
    int labelsSkip = 0; // --labels-skip N: empty labels at the start of the first sheet
    std::optional<EnvelopeFormat> envelope; // --envelope DL|C5|C4: envelopes instead of letters
    QString senderFile; // --sender-file FILE: the sender's lines on the envelopes
    // Label sheets, printer offset, envelope window.
    std::optional<QString> labelsList; // --labels list [TEXT]: the catalogue's sheets, nothing written
    std::optional<QPointF> labelsOffset; // --labels-offset X,Y: the printer's offset, kept for it
    bool labelsCalibrate = false; // --labels-calibrate: the test sheet of --labels, no clients
    QString envelopeWindow; // --envelope-window left|right|X,Y
    bool makesLetters() const { return !labels && !envelope; }
    // --send-mail and its options; --out and --split then take the letters
    // that cannot go by mail.
    MailOptions mail;
    // --send-fax and its options: the same, by fax.
    FaxOptions fax;

    // The check of the prototype (and of the message texts) for markers
    // typed wrong, made before anything is written or sent:
    // --ignore-unknown-markers runs all the same; --check-prototype FILE
    // only checks FILE (with --subject, --body, --attachment-name, the
    // message texts) and writes nothing.
    bool ignoreUnknownMarkers = false;
    QString checkPrototype;

    // Reads the arguments after the program name. On a mistake returns false
    // with one Italian line in `error`.
    [[nodiscard]] static bool parse(const QStringList &arguments, BatchOptions &options, QString &error);

    // The help text: every listed option of BatchOption, exit codes included.
    static QString usage();

    // What letters are written as: pdf, odt, docx (--out's extension, --format).
    static const QStringList &outputFormats();

    // The exit codes, as usage() and the manual page list them.
    enum ExitCode
    {
        Written = 0,
        Failed = 1, // prototype, archive, office or output failed, or letters not sent: stderr says why
        UsageError = 2, // also: a named client the archive lacks, an unreadable list of clients,
                        // markers typed wrong in the prototype or the message texts
        NothingSelected = 3, // the criteria chose nobody: nothing written
    };
};
