#pragma once

#include "platform/document/Fragment.h"
#include "platform/document/TextDocument.h"

#include <QString>
#include <QStringList>
#include <memory>

class Archive;
class Office;
class RunObserver;

// The output document of a run, shared by the main window's run and the
// batch command.
namespace MergedDocument {

// The whole content of the prototype, read once: every copy is pasted from
// it. Formats other than ODF are converted by the office.
Fragment loadPrototype(Office &office, const QString &prototypePath);

// A new document holding, for every client in order, a copy of the
// prototype filled by Parser from `archive`, with a page break after every copy but the
// last. Each copy numbers its own pages and notes; with `start` FrontPage
// every copy starts on a front page, for two-sided printing. `observer` is
// told of every copy and chooses equipment; nullptr when it asked to stop
// (RunObserver::stopRequested).
std::unique_ptr<TextDocument> build(const Archive &archive, const Fragment &prototype,
    const QStringList &clientIds, RunObserver &observer,
    TextDocument::LetterStart start = TextDocument::LetterStart::AnyPage);

} // namespace MergedDocument
