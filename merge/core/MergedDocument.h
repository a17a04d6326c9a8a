#pragma once

#include "archive/core/Recipient.h"
#include "platform/document/Fragment.h"
#include "platform/document/TextDocument.h"

#include <QList>
#include <QString>
#include <memory>

class Archive;
class Office;
class RunObserver;

// The output document of a run, shared by the main window's run and the
// batch command.
namespace MergedDocument {

// The whole content of the prototype, read once: every copy is pasted from
// it. Formats other than ODF are converted by the office.
[[nodiscard]] Fragment loadPrototype(Office &office, const QString &prototypePath);

// A new document holding, for every letter in order, a copy of the
// prototype filled by Parser from `archive`, with a page break after every
// copy but the last; each letter is left holding what it was filled with.
// Each copy numbers its own pages and notes; with `start` FrontPage every
// copy starts on a front page, for two-sided printing. `observer` is told of
// every copy and chooses equipment; nullptr when it asked to stop
// (RunObserver::stopRequested). `held` is where the document keeps its
// letters (see TextDocument::Letters).
[[nodiscard]] std::unique_ptr<TextDocument> build(const Archive &archive, const Fragment &prototype,
    QList<Recipient> &letters, RunObserver &observer,
    TextDocument::LetterStart start = TextDocument::LetterStart::AnyPage,
    TextDocument::Letters held = TextDocument::Letters::InMemory);

} // namespace MergedDocument
