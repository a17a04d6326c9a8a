#include "platform/office/OfficeProfile.h"

#include "platform/core/SafeWrite.h"
#include "platform/office/Uno.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <rtl/bootstrap.hxx>

namespace {

const QString settingsFile = QStringLiteral("user/registrymodifications.xcu");

// One setting of the office's configuration, as registrymodifications.xcu
// writes it: one item a line.
struct Setting
{
    const char *path;
    const char *name;
    QString value;

    // Only the value is escaped: path and name go in as they are, so they must hold nothing
    // special to XML.
    QByteArray item() const
    {
        return QByteArray("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name
            + "\" oor:op=\"fuse\"><value>" + value.toHtmlEscaped().toUtf8() + "</value></prop></item>";
    }
    // Matches the item whatever its value, to find an older one to replace. Excluding newlines
    // keeps the match from running into the items on the lines below.
    QRegularExpression recorded() const
    {
        return QRegularExpression(QStringLiteral("<item oor:path=\"%1\"><prop oor:name=\"%2\"[^\\n]*</item>")
                                      .arg(QRegularExpression::escape(QString::fromLatin1(path)),
                                          QRegularExpression::escape(QString::fromLatin1(name))));
    }
};

// One line of a settings file: what it says, and what finds an earlier
// value of the same setting.
struct Entry
{
    QByteArray line;
    QRegularExpression recorded;
};

// Writes each entry into the file at `path`: over its earlier value, else
// before the file's closing `closing` tag; a file not there yet is `opening`,
// the entries a line each, then `closing`. Everything else in the file is
// kept, and a file that already holds every entry is not touched.
bool writeEntries(
    const QString &path, const QList<Entry> &entries, const QByteArray &opening, const QByteArray &closing)
{
    QByteArray contents;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        contents = file.readAll();
        if (std::all_of(entries.begin(), entries.end(),
                [&](const Entry &entry) { return contents.contains(entry.line); }))
            return true;
        QString text = QString::fromUtf8(contents);
        for (const Entry &entry : entries) {
            const QString line = QString::fromUtf8(entry.line);
            if (text.contains(entry.recorded)) {
                text.replace(entry.recorded, line);
            } else {
                const qsizetype end = text.lastIndexOf(QString::fromUtf8(closing));
                if (end < 0)
                    return false;
                text.insert(end, line + QLatin1Char('\n'));
            }
        }
        contents = text.toUtf8();
    } else {
        contents = opening;
        for (const Entry &entry : entries)
            contents += entry.line + "\n";
        contents += closing + "\n";
    }
    return QDir().mkpath(QFileInfo(path).path()) && SafeWrite::replace(path, contents, nullptr);
}

// Records every setting in the profile, keeping all others there. A profile
// that already records them all is not touched.
bool record(const QString &profileFolder, const QList<Setting> &settings)
{
    QList<Entry> entries;
    for (const Setting &setting : settings)
        entries.append({ setting.item(), setting.recorded() });
    return writeEntries(QDir(profileFolder).filePath(settingsFile), entries,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n",
        "</oor:items>");
}

} // namespace

namespace OfficeProfile {

QString installedVersion(const QString &officeProgram)
{
    const QString found = officeProgram.contains(QLatin1Char('/'))
        ? officeProgram
        : QStandardPaths::findExecutable(officeProgram);
    // Links are resolved first because the registry is found relative to the real program:
    // /usr/bin/soffice linking to /opt/office/program/soffice leads to
    // /opt/office/share/registry/main.xcd. A program that was not found gives an empty path and
    // fails the check below.
    const QFileInfo program(QFileInfo(found).canonicalFilePath());
    if (!program.exists())
        return {};
    QFile registry(program.dir().filePath(QStringLiteral("../share/registry/main.xcd")));
    if (!registry.open(QIODevice::ReadOnly))
        return {};
    // Mapped, not read, so the search needs no copy of the file. The view below is valid only
    // while `registry` is open; the version returned is a string of its own.
    const uchar *bytes = registry.map(0, registry.size());
    if (!bytes)
        return {};
    const QByteArrayView text(reinterpret_cast<const char *>(bytes), registry.size());
    const QByteArrayView property = "<prop oor:name=\"ooSetupVersion\">";
    const qsizetype at = text.indexOf(property);
    if (at < 0)
        return {};
    // Only the few bytes after the property: the file is a couple of MB.
    static const QRegularExpression value(QStringLiteral("^\\s*<value>([0-9.]+)</value>"));
    // Near the end of the file the window shrinks to what is left, since first() must stay within
    // the view: 50 bytes after the property give 50, not 200. The pattern is anchored at the
    // start, so a later property's value cannot be taken for this one.
    const QRegularExpressionMatch match = value.match(
        QString::fromUtf8(text.sliced(at + property.size())
                              .first(std::min<qsizetype>(200, text.size() - at - property.size()))));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool recordVersion(const QString &profileFolder, const QString &version)
{
    // installedVersion() returns an empty string when it finds nothing; recording that would
    // overwrite a good version.
    if (version.isEmpty())
        return false;
    return record(profileFolder, { { "/org.openoffice.Setup/Product", "ooSetupLastVersion", version } });
}

// All three settings go through one record() call, so they are written together or not at all.
bool recordItalianSettings(const QString &profileFolder)
{
    // The locale decides the paper (A4) and the measures of the office's
    // dialogs; Writer's own unit and the language of new text are settings
    // of their own. FieldUnit 2 is the centimetre.
    return record(profileFolder,
        { { "/org.openoffice.Setup/L10N", "ooSetupSystemLocale", QStringLiteral("it-IT") },
            { "/org.openoffice.Office.Linguistic/General", "DefaultLocale", QStringLiteral("it-IT") },
            { "/org.openoffice.Office.Writer/Layout/Other", "MeasureUnit", QStringLiteral("2") } });
}

bool recordBackgroundChecks(const QString &profileFolder, bool on)
{
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    return record(profileFolder,
        { { "/org.openoffice.Office.Linguistic/SpellChecking", "IsSpellAuto", value },
            { "/org.openoffice.Office.Writer/AutoFunction/Completion", "CollectWords", value } });
}

bool recordJava(const QString &profileFolder, bool on)
{
    // The file the office's Java framework reads, named for this system and
    // processor as the office names it.
    rtl::OUString system("${_OS}_${_ARCH}");
    rtl::Bootstrap::expandMacros(system);
    const QString path
        = QDir(profileFolder)
              .filePath(QStringLiteral("user/config/javasettings_%1.xml").arg(Uno::toQString(system)));
    // Nil is LibreOffice's own default: Java allowed; with nothing
    // recorded, the office allows it by itself.
    if (on && !QFileInfo::exists(path))
        return true;
    static const QRegularExpression recorded(
        QStringLiteral("<enabled\\b[^>]*/>|<enabled\\b[^>]*>[^<]*</enabled>"));
    return writeEntries(path,
        { { on ? "<enabled xsi:nil=\"true\"/>" : "<enabled xsi:nil=\"false\">false</enabled>", recorded } },
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<java xmlns=\"http://openoffice.org/2004/java/framework/1.0\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n",
        "</java>");
}

} // namespace OfficeProfile
