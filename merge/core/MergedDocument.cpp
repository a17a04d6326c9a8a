#include "merge/core/MergedDocument.h"

#include "platform/office/Office.h"
#include "merge/core/Parser.h"
#include "platform/document/TextDocument.h"

namespace MergedDocument {

Fragment loadPrototype(Office &office, const QString &prototypePath)
{
    const std::unique_ptr<TextDocument> prototype = TextDocument::open(office.prototypeAsOdt(prototypePath));
    return prototype->copy(prototype->range());
}

std::unique_ptr<TextDocument> build(const Archive &archive, const Fragment &prototype, const QStringList &clientIds,
    ParserView &view, const std::function<void(int done)> &copied)
{
    std::unique_ptr<TextDocument> output = TextDocument::createEmpty();
    for (qsizetype i = 0; i < clientIds.size(); ++i) {
        const TextRange copy = output->paste(output->range().collapsedToEnd(), prototype);
        Parser(archive, clientIds.at(i), *output, copy, view);
        if (i != clientIds.size() - 1)
            output->insertPageBreak(copy.collapsedToEnd());
        if (copied)
            copied(int(i) + 1);
    }
    return output;
}

} // namespace MergedDocument
