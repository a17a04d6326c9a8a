#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct BatchOptions;

// One option of plicora-merge: how it is written, what --help says of it
// and where its value goes. The table of them (all()) is the command line:
// BatchOptions::parse reads with it, BatchOptions::usage lists it, and a
// test holds it against the manual page. An option is one row there, plus
// its field in BatchOptions or MailOptions.
struct BatchOption
{
    // Where --help lists an option, under that part's heading.
    enum class Section
    {
        Output, // prototype, archive, where the letters go
        Recipients,
        PaperMail,
        Mail, // valid only with --send-mail; the run's own also with --send-fax
        Fax, // valid only with --send-fax
        Check, // the check of the prototype's markers
        Other,
    };

    // Stores the values given in `options` under the option's long `name`:
    // none for a flag; one for most, maybe empty for a value that may be
    // left out; for an option of several, as many as the words of `value`,
    // or fewer when the command line ends or an option comes first (the row
    // words that mistake). Returns why they are refused, one Italian line,
    // or an empty string.
    using Take
        = std::function<QString(BatchOptions &options, const QString &name, const QStringList &values)>;

    Section section;
    QStringList names; // the long name first, then a short one: { "--quiet", "-q" }
    // What follows the name, as --help and the manual page write it: empty
    // for a flag; "FILE"; "DAL AL", two values; "[STAMPANTE]", one that may
    // be left out (given, it follows "=", or is the next argument unless
    // that is an option).
    QString value;
    // Italian; --help keeps its line breaks and breaks a line too long for
    // it at spaces. Empty: the name is
    // known only to be refused with a reason (no such option in --help or
    // the manual page).
    QString help;
    Take take;
    // Values that add up (--client) rather than one that may be given once.
    // A flag may always be given again.
    bool repeatable = false;

    const QString &name() const { return names.first(); }
    bool isFlag() const { return value.isEmpty(); }
    bool hasOptionalValue() const { return value.startsWith(QLatin1Char('[')); }
    qsizetype valueCount() const;
    bool isListed() const { return !help.isEmpty(); }

    // Every option, in the order --help lists them within their sections.
    static const QList<BatchOption> &all();
    // The row that has `name` among its names, or null.
    static const BatchOption *find(const QString &name);
};
