#pragma once

#include <QString>
#include <QToolButton>

class FileViewer;
class QWidget;

// The way from a window to its part of the help page that comes with the
// program (aiuto/aiuto.html among the bundled files): F1 anywhere in the
// window, and a "?" button the window places where it fits.
namespace HelpKey {

// The help page at `section` (an anchor of the page).
QString pagePath();

// Binds F1 in `window` and returns its "?" button (a child of `window`,
// object name "CmdAiuto"); both open the page at `section` through `viewer`.
// Without a viewer, or when the page is missing, a message says where it
// was looked for.
QToolButton *attach(QWidget &window, FileViewer *viewer, const QString &section);

} // namespace HelpKey
