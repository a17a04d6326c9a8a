#pragma once

#include "platform/core/Clock.h"
#include "platform/core/FileChooser.h"
#include "platform/core/FileViewer.h"
#include "platform/core/MessageBoxService.h"
#include "platform/core/SettingsStore.h"

#include <QList>
#include <QMap>
#include <functional>

// Records every message box instead of showing it.
class FakeMessageBox : public MessageBoxService
{
public:
    struct Shown
    {
        Icon icon;
        QString title;
        QString text;
    };
    void show(Icon icon, const QString &title, const QString &text) override;
    // Recorded in `shown` with the icon None; answers `answer`.
    bool ask(const QString &title, const QString &text) override;

    QList<Shown> shown;
    bool answer = false;
    std::function<void()> onShow;
};

// Answers the open-file dialog with a prepared path (empty = cancel) and
// remembers how it was asked.
class FakeFileChooser : public FileChooser
{
public:
    QString openFile(const QString &title, const QString &initialFolder, const QStringList &filters) override;
    // Answers `saveAnswer`; the proposed path is kept in `lastFolder`.
    QString saveFile(const QString &title, const QString &suggestedPath, const QStringList &filters) override;

    QString answer;
    QString saveAnswer;
    int calls = 0;
    QString lastTitle;
    QString lastFolder;
    QStringList lastFilters;
};

// Records the files it was asked to show.
class FakeFileViewer : public FileViewer
{
public:
    bool open(const QString &path) override
    {
        opened.append(path);
        if (onOpen)
            onOpen(path);
        return true;
    }
    bool openUrl(const QUrl &url) override
    {
        opened.append(url.toString());
        return true;
    }
    QStringList opened;
    std::function<void(const QString &path)> onOpen; // the file is gone once it returns
};

class FakeSettingsStore : public SettingsStore
{
public:
    void setValue(const QString &application, const QString &section, const QString &name,
        const QString &value) override;
    QString value(const QString &application, const QString &section, const QString &name) const override;

    // "application/section/name" -> value
    QMap<QString, QString> values;
    int writes = 0;
};

class FakeClock : public Clock
{
public:
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7));
};
