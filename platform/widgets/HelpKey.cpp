/*
 * Gives a window two ways into the help page, the F1 shortcut and a button, which share one
 * handler. The handler builds the page's URL at each use and falls back to a message box when it
 * cannot be opened.
 */
#include "platform/widgets/HelpKey.h"

#include "platform/core/AppPaths.h"
#include "platform/core/FileViewer.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

QString HelpKey::pagePath()
{
    return QDir(AppPaths::bundledFilesFolder()).filePath(QStringLiteral("aiuto/aiuto.html"));
}

QToolButton *HelpKey::attach(QWidget &window, FileViewer *viewer, const QString &section)
{
    // Holds the raw `viewer` pointer, so the viewer must outlive the window; the connections end
    // with the window, their context object.
    const auto open = [&window, viewer, section] {
        const QString page = pagePath();
        QUrl url = QUrl::fromLocalFile(page);
        url.setFragment(section);
        // Tested in this order, so a null viewer is never called.
        if (!QFileInfo::exists(page) || !viewer || !viewer->openUrl(url))
            QMessageBox::information(&window, QStringLiteral("Aiuto"),
                QStringLiteral("Impossibile aprire la guida %1: installare xdg-utils o aprirla con il "
                               "browser.")
                    .arg(QDir::toNativeSeparators(page)));
    };
    auto *shortcut = new QShortcut(QKeySequence::HelpContents, &window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, &window, open);
    auto *button = new QToolButton(&window);
    button->setObjectName(QStringLiteral("CmdAiuto"));
    button->setText(QStringLiteral("?"));
    button->setToolTip(QStringLiteral("Aiuto (F1)"));
    QObject::connect(button, &QToolButton::clicked, &window, open);
    return button;
}
