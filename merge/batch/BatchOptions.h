#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The command line of plicora-merge.
struct BatchOptions
{
    QString prototype;
    QStringList clientIds;
    QString archive; // empty: found as the program finds it at start-up
    QMap<QString, QString> equipment; // client identifier -> equipment number (autoid)
    QString out;
    bool help = false;
    bool version = false;
    bool quiet = false; // no progress line, no closing summary; warnings and errors still

    // Reads the arguments after the program name. On a mistake returns false
    // with one Italian line in `error`.
    static bool parse(const QStringList &arguments, BatchOptions &options, QString &error);

    // The help text, exit codes included.
    static QString usage();

    // The exit codes, as usage() and the manual page list them.
    enum ExitCode
    {
        Written = 0,
        Failed = 1, // prototype, archive, office or output failed: one line on stderr says why
        UsageError = 2,
    };
};
