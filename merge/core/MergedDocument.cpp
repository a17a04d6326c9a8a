/*
 * Reads a prototype into a Fragment and builds one document with a filled copy for each letter.
 * For a prototype with blocks, build() first loads the client and, if needed, the equipment, then
 * lets PrototypeBlocks prepare the text; after that the copy is pasted at the end and handed to
 * Parser. The letters are changed in place, so what was loaded or chosen stays with the caller.
 */
#include "merge/core/MergedDocument.h"

#include "archive/core/ClientRecord.h"
#include "merge/core/Parser.h"
#include "merge/core/PrototypeBlocks.h"
#include "merge/core/RunObserver.h"
#include "platform/core/Logging.h"
#include "platform/document/TextDocument.h"
#include "platform/office/Office.h"

#include <QFileInfo>

namespace MergedDocument {

Fragment loadPrototype(Office &office, const QString &prototypePath)
{
    // A converted prototype lies in the cache: the pictures it links are
    // looked for beside the original.
    const std::unique_ptr<TextDocument> prototype
        = TextDocument::open(office.prototypeAsOdt(prototypePath), QFileInfo(prototypePath).absolutePath());
    // The opened document is gone after the return; the Fragment is what the copies are pasted
    // from.
    return prototype->copy(prototype->range());
}

std::unique_ptr<TextDocument> build(const Archive &archive, const Fragment &prototype,
    QList<Recipient> &letters, RunObserver &observer, TextDocument::LetterStart start,
    TextDocument::Letters held)
{
    // With no letters the loop does not run and this empty document is the result.
    std::unique_ptr<TextDocument> output = TextDocument::createEmpty(held);
    PrototypeBlocks blocks(prototype);
    const int total = int(letters.size());
    for (int i = 0; i < total; ++i) {
        Recipient &letter = letters[i];
        // Blocks that depend on a field need the letter's values before it
        // is pasted: a letter whose client is missing keeps them all.
        Fragment source = prototype;
        if (blocks.any()) {
            if (!letter.isFilled())
                letter.client = GetItemCliente(archive, letter.clientId);
            if (letter.isFilled()) {
                // Equipment is asked for before the blocks are settled, since they may depend on
                // it; if none is chosen, a default record stands in.
                if (blocks.needsEquipment() && !letter.equipmentChosen)
                    chooseEquipment(archive, letter, observer);
                source = blocks.forLetter(
                    letter.client, letter.equipmentChosen ? letter.equipment : EquipmentRecordData());
            }
        }
        const TextRange copy = output->pasteLetter(output->range().collapsedToEnd(), source, start);
        const bool filled = Parser(archive, letter, *output, copy, observer);
        if (i != total - 1)
            output->insertPageBreak(copy.collapsedToEnd());
        qCDebug(lcMerge) << "copy" << i + 1 << "of" << total << "for client" << letter.clientId.text()
                         << (filled ? "filled" : "not in the archive: markers kept");
        observer.copyDone(i + 1, total, letter);
        // Checked after the copy is reported, the last one included: a stop then still gives
        // nullptr and the document is dropped.
        if (observer.stopRequested())
            return nullptr;
    }
    return output;
}

} // namespace MergedDocument
