#pragma once

#include <functional>

class Office;
class QWidget;

// The "Crea Prototipo" command of the main window: puts the main window out
// of sight (shrunk to nothing, below the screen, neither hidden nor
// minimised), opens the field tree window modally and, once it has closed,
// brings the main window back at its old top edge and at its start-up size.
namespace CreaPrototipo {

// Returns when the field tree window has closed. Never throws and never
// shows a message; the main window comes back even when opening the field
// tree window fails.
void run(QWidget *mainWindow, Office &office);

// As above, with the field tree window opened by `openFieldTree`.
void run(QWidget *mainWindow, const std::function<void()> &openFieldTree);

} // namespace CreaPrototipo
