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

    QByteArray item() const
    {
        return QByteArray("<item oor:path=\"") + path + "\"><prop oor:name=\"" + name
            + "\" oor:op=\"fuse\"><value>" + value.toHtmlEscaped().toUtf8() + "</value></prop></item>";
    }
    QRegularExpression recorded() const
    {
        return QRegularExpression(QStringLiteral("<item oor:path=\"%1\"><prop oor:name=\"%2\"[^\\n]*</item>")
                                      .arg(QRegularExpression::escape(QString::fromLatin1(path)),
                                          QRegularExpression::escape(QString::fromLatin1(name))));
    }
};

// Records every setting in the profile, keeping all others there. A profile
// that already records them all is not touched.
bool record(const QString &profileFolder, const QList<Setting> &settings)
{
    const QString path = QDir(profileFolder).filePath(settingsFile);
    QByteArray contents;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        contents = file.readAll();
        if (std::all_of(settings.begin(), settings.end(),
                [&](const Setting &setting) { return contents.contains(setting.item()); }))
            return true;
        QString text = QString::fromUtf8(contents);
        for (const Setting &setting : settings) {
            const QString item = QString::fromUtf8(setting.item());
            if (text.contains(setting.recorded())) {
                text.replace(setting.recorded(), item);
            } else {
                const qsizetype end = text.lastIndexOf(QStringLiteral("</oor:items>"));
                if (end < 0)
                    return false;
                text.insert(end, item + QLatin1Char('\n'));
            }
        }
        contents = text.toUtf8();
    } else {
        contents = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
        for (const Setting &setting : settings)
            contents += setting.item() + "\n";
        contents += "</oor:items>\n";
    }
    return QDir().mkpath(QFileInfo(path).path()) && SafeWrite::replace(path, contents, nullptr);
}

} // namespace

namespace OfficeProfile {

QString installedVersion(const QString &officeProgram)
{
    const QString found = officeProgram.contains(QLatin1Char('/'))
        ? officeProgram
        : QStandardPaths::findExecutable(officeProgram);
    const QFileInfo program(QFileInfo(found).canonicalFilePath());
    if (!program.exists())
        return {};
    QFile registry(program.dir().filePath(QStringLiteral("../share/registry/main.xcd")));
    if (!registry.open(QIODevice::ReadOnly))
        return {};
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
    const QRegularExpressionMatch match = value.match(
        QString::fromUtf8(text.sliced(at + property.size())
                              .first(std::min<qsizetype>(200, text.size() - at - property.size()))));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool recordVersion(const QString &profileFolder, const QString &version)
{
    if (version.isEmpty())
        return false;
    return record(profileFolder, { { "/org.openoffice.Setup/Product", "ooSetupLastVersion", version } });
}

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
    // Nil is LibreOffice's own default: Java allowed.
    const QByteArray enabled
        = on ? "<enabled xsi:nil=\"true\"/>" : "<enabled xsi:nil=\"false\">false</enabled>";
    QByteArray contents;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        contents = file.readAll();
        if (contents.contains(enabled))
            return true;
        static const QRegularExpression recorded(
            QStringLiteral("<enabled\\b[^>]*/>|<enabled\\b[^>]*>[^<]*</enabled>"));
        QString text = QString::fromUtf8(contents);
        if (text.contains(recorded)) {
            text.replace(recorded, QString::fromUtf8(enabled));
        } else {
            const qsizetype end = text.lastIndexOf(QStringLiteral("</java>"));
            if (end < 0)
                return false;
            text.insert(end, QString::fromUtf8(enabled) + QLatin1Char('\n'));
        }
        contents = text.toUtf8();
    } else {
        if (on)
            return true; // nothing recorded is what LibreOffice does by itself
        contents = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<java xmlns=\"http://openoffice.org/2004/java/framework/1.0\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            + enabled + "\n</java>\n";
    }
    return QDir().mkpath(QFileInfo(path).path()) && SafeWrite::replace(path, contents, nullptr);
}

} // namespace OfficeProfile
