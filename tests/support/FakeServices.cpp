/*
 * Test doubles for message boxes, file dialogs and settings: each call is noted in public fields
 * and answered from values the test set beforehand, so nothing waits for a user.
 */
#include "tests/support/FakeServices.h"

void FakeMessageBox::show(Icon icon, const QString &title, const QString &text)
{
    shown.append({ icon, title.isEmpty() ? programTitle() : title, text });
    if (onShow)
        onShow();
}

bool FakeMessageBox::ask(const QString &title, const QString &text)
{
    shown.append({ Icon::None, title.isEmpty() ? programTitle() : title, text });
    if (onShow)
        onShow();
    // Read after onShow has run, so the hook can still choose the answer.
    return answer;
}

QString FakeFileChooser::openFile(
    const QString &title, const QString &initialFolder, const QStringList &filters)
{
    ++calls;
    lastTitle = title;
    lastFolder = initialFolder;
    lastFilters = filters;
    return answer;
}

QString FakeFileChooser::saveFile(
    const QString &title, const QString &suggestedPath, const QStringList &filters)
{
    // Called for its recording alone: a save counts in `calls` too, and the returned `answer` is
    // dropped.
    openFile(title, suggestedPath, filters);
    return saveAnswer;
}

void FakeSettingsStore::setValue(
    const QString &application, const QString &section, const QString &name, const QString &value)
{
    ++writes;
    values.insert(application + QLatin1Char('/') + section + QLatin1Char('/') + name, value);
}

QString FakeSettingsStore::value(
    const QString &application, const QString &section, const QString &name) const
{
    return values.value(application + QLatin1Char('/') + section + QLatin1Char('/') + name);
}
