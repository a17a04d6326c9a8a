#include "platform/office/OfficeProfile.h"

#include "platform/core/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString settingsFile = QStringLiteral("user/registrymodifications.xcu");

QByteArray versionItem(const QString &version)
{
    return "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
           "oor:op=\"fuse\"><value>"
        + version.toHtmlEscaped().toUtf8() + "</value></prop></item>";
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
    const QString path = QDir(profileFolder).filePath(settingsFile);
    const QByteArray item = versionItem(version);
    QByteArray settings;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        settings = file.readAll();
        if (settings.contains(item))
            return true;
        // The office writes one item a line.
        static const QRegularExpression recorded(
            QStringLiteral("<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                           "oor:name=\"ooSetupLastVersion\"[^\\n]*</item>"));
        QString text = QString::fromUtf8(settings);
        if (text.contains(recorded)) {
            text.replace(recorded, QString::fromUtf8(item));
        } else {
            const qsizetype end = text.lastIndexOf(QStringLiteral("</oor:items>"));
            if (end < 0)
                return false;
            text.insert(end, QString::fromUtf8(item) + QLatin1Char('\n'));
        }
        settings = text.toUtf8();
    } else {
        settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            + item + "\n</oor:items>\n";
    }
    return QDir().mkpath(QFileInfo(path).path()) && SafeWrite::replace(path, settings, nullptr);
}

} // namespace OfficeProfile
