#pragma once

#include <QByteArray>
#include <QString>

// What an archive file holds, told from its first bytes (never its name).
enum class ArchiveFormat
{
    Unknown,
    Jet,
    Sqlite
};

// How many leading bytes detectArchiveFormat() needs.
constexpr int archiveSignatureSize = 32;

ArchiveFormat detectArchiveFormat(const QByteArray &firstBytes);

// Reads the first bytes of `path`; Unknown when it cannot be read.
ArchiveFormat detectArchiveFormat(const QString &path);
