#pragma once

#include "platform/document/TextPart.h"

#include <QList>
#include <memory>

class FragmentData;

// A copied piece of a document, as the clipboard holds it: the blocks with
// everything they need from their source (styles, pictures, page layout).
// It does not depend on the source document staying open; copying a
// Fragment is cheap (the content is shared and never changes).
class Fragment
{
public:
    Fragment();
    explicit Fragment(std::shared_ptr<const FragmentData> data);

    bool isEmpty() const;
    int blockCount() const;

    // The texts of the fragment, part by part: its main text first (always
    // there, perhaps without paragraphs), then its text boxes and shapes
    // in order, then the page headers and footers of its source's page
    // styles. Throws DocumentError when the source's styles are damaged.
    QList<TextPart> parts() const;

    // A copy without what `cuts` name in parts() (see TextCut): stretches
    // of a paragraph, or paragraphs whole with what is anchored in them;
    // lists and sections left empty go too. The paragraph that starts the
    // main text stays, emptied, when it names the page style the text
    // starts on. A copy whose page headers or footers are cut is a source
    // of its own, whose styles a document brings along apart; the same cuts
    // give the same source again. Throws DocumentError as parts() does.
    Fragment without(const QList<TextCut> &cuts) const;

    // For TextDocument.
    const FragmentData *data() const { return m_data.get(); }

private:
    std::shared_ptr<const FragmentData> m_data;
};
