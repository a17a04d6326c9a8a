#include "merge/core/MergedDocument.h"

#include "merge/core/Parser.h"
#include "merge/core/RunObserver.h"
#include "platform/document/TextDocument.h"
#include "platform/office/Office.h"

namespace MergedDocument {

Fragment loadPrototype(Office &office, const QString &prototypePath)
{
    const std::unique_ptr<TextDocument> prototype = TextDocument::open(office.prototypeAsOdt(prototypePath));
    return prototype->copy(prototype->range());
}

std::unique_ptr<TextDocument> build(const Archive &archive, const Fragment &prototype,
    const QStringList &clientIds, RunObserver &observer, TextDocument::LetterStart start)
{
    std::unique_ptr<TextDocument> output = TextDocument::createEmpty();
    const int total = int(clientIds.size());
    for (int i = 0; i < total; ++i) {
        const TextRange copy = output->pasteLetter(output->range().collapsedToEnd(), prototype, start);
        const std::optional<ClientRecordData> client
            = Parser(archive, clientIds.at(i), *output, copy, observer);
        if (i != total - 1)
            output->insertPageBreak(copy.collapsedToEnd());
        observer.copyDone(i + 1, total, clientIds.at(i),
            client ? std::optional<QString>(client->RagioneSociale) : std::nullopt);
        if (observer.stopRequested())
            return nullptr;
    }
    return output;
}

} // namespace MergedDocument
