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
    bool duplex = false; // every letter starts on a front page
    bool help = false;

    // Reads the arguments after the program name. On a mistake returns false
    // with one Italian line in `error`.
    static bool parse(const QStringList &arguments, BatchOptions &options, QString &error);

    static QString usage();
};
