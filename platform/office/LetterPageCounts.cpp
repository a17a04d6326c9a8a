#include "platform/office/LetterPageCounts.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/Uno.h"

#include <algorithm>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XDependentTextField.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>
#include <vector>

using namespace css;

namespace LetterPageCounts {

namespace {

struct LetterStart
{
    uno::Reference<text::XDependentTextField> field;
    uno::Reference<text::XTextRange> start; // the field itself, one character
    sal_Int16 page = 0;
};

// The view is not redrawn while it lives.
class ControllersLocked
{
public:
    explicit ControllersLocked(uno::Reference<frame::XModel> document)
        : m_document(std::move(document))
    {
        m_document->lockControllers();
    }
    ~ControllersLocked()
    {
        try {
            m_document->unlockControllers();
        } catch (const uno::Exception &) {
            // The office is gone: nothing left to unlock.
        }
    }
    ControllersLocked(const ControllersLocked &) = delete;
    ControllersLocked &operator=(const ControllersLocked &) = delete;

private:
    uno::Reference<frame::XModel> m_document;
};

} // namespace

void update(const uno::Reference<frame::XModel> &document)
{
    // The variable exists only in a document whose pages show the count;
    // its fields are the letters' starts. Asked of the variable itself:
    // going through every field of a long document costs seconds.
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XNameAccess> masters = supplier->getTextFieldMasters();
    const rtl::OUString name = "com.sun.star.text.fieldmaster.SetExpression."
        + Uno::toOUString(LetterNumbering::pageCountVariable());
    if (!masters->hasByName(name))
        return;
    const uno::Reference<beans::XPropertySet> master(masters->getByName(name), uno::UNO_QUERY_THROW);
    uno::Sequence<uno::Reference<text::XDependentTextField>> fields;
    master->getPropertyValue("DependentTextFields") >>= fields;
    std::vector<LetterStart> letters;
    for (const uno::Reference<text::XDependentTextField> &field : std::as_const(fields))
        letters.push_back({ field, {}, 0 });
    if (letters.empty())
        return;

    // Pages as laid out: where each letter starts and where its text ends
    // (a blank page the office puts before the next letter is no page of
    // this one).
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    // Every call goes to the office and back: the view is not redrawn for
    // each move, and each letter's start is asked for once.
    const ControllersLocked locked(document);
    for (LetterStart &letter : letters) {
        letter.start = letter.field->getAnchor();
        cursor->gotoRange(letter.start, false);
        letter.page = pages->getPage();
    }
    std::stable_sort(letters.begin(), letters.end(),
        [](const LetterStart &a, const LetterStart &b) { return a.page < b.page; });

    // Where each letter's text ends, all read before anything changes: a
    // change in between would have the office lay the pages out again.
    std::vector<int> counts(letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
        if (i + 1 < letters.size() && letters[i + 1].page - letters[i].page <= 1) {
            // The next letter starts on the following page: this one has
            // one page (a blank page between them would make it two).
            counts[i] = 1;
            continue;
        }
        if (i + 1 < letters.size()) {
            cursor->gotoRange(letters[i + 1].start->getStart(), false);
            cursor->goLeft(1, false);
        } else {
            pages->jumpToLastPage();
        }
        counts[i] = std::max(1, pages->getPage() - letters[i].page + 1);
    }
    cursor->gotoStart(false);

    // Setting what the layout says is no change of the user's and nothing
    // to undo. Most letters already carry the right count (the prototype's):
    // only the others are set.
    const uno::Reference<util::XModifiable> modifiable(document, uno::UNO_QUERY_THROW);
    const bool wasModified = modifiable->isModified();
    const uno::Reference<document::XUndoManager> undo
        = uno::Reference<document::XUndoManagerSupplier>(document, uno::UNO_QUERY_THROW)->getUndoManager();
    int changed = 0;
    undo->lock();
    try {
        for (size_t i = 0; i < letters.size(); ++i) {
            const uno::Reference<beans::XPropertySet> properties(letters[i].field, uno::UNO_QUERY_THROW);
            const rtl::OUString count = rtl::OUString::number(counts[i]);
            rtl::OUString shown;
            if ((properties->getPropertyValue("Content") >>= shown) && shown == count)
                continue;
            properties->setPropertyValue("Content", uno::Any(count));
            properties->setPropertyValue("Value", uno::Any(double(counts[i])));
            ++changed;
        }
    } catch (...) {
        undo->unlock();
        throw;
    }
    undo->unlock();
    if (changed > 0)
        uno::Reference<util::XRefreshable>(supplier->getTextFields(), uno::UNO_QUERY_THROW)->refresh();
    modifiable->setModified(wasModified);
}

QList<int> letterStartPages(const uno::Reference<frame::XModel> &document)
{
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XEnumeration> fields = supplier->getTextFields()->createEnumeration();
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    const ControllersLocked locked(document);
    QList<int> starts;
    while (fields->hasMoreElements()) {
        const uno::Reference<lang::XServiceInfo> field(fields->nextElement(), uno::UNO_QUERY);
        if (!field.is() || !field->supportsService("com.sun.star.text.TextField.ReferencePageSet"))
            continue;
        cursor->gotoRange(
            uno::Reference<text::XTextContent>(field, uno::UNO_QUERY_THROW)->getAnchor(), false);
        starts.append(pages->getPage());
    }
    cursor->gotoStart(false);
    std::sort(starts.begin(), starts.end());
    return starts;
}

} // namespace LetterPageCounts
