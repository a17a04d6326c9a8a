#pragma once

#include "platform/document/Fragment.h"

#include <QString>
#include <QStringList>
#include <memory>

class Archive;
class Office;
class RunObserver;
class TextDocument;

// The output document of a run, shared by the main window's run and the
// batch command.
namespace MergedDocument {

// The whole content of the prototype, read once: every copy is pasted from
// it. Formats other than ODF are converted by the office.
Fragment loadPrototype(Office &office, const QString &prototypePath);

// A new document holding, for every client in order, a copy of the
// prototype filled by Parser from `archive`, with a page break after every copy but the
// last. `observer` is told of every copy and chooses equipment.
std::unique_ptr<TextDocument> build(
    const Archive &archive, const Fragment &prototype, const QStringList &clientIds, RunObserver &observer);

} // namespace MergedDocument
