#include "platform/office/LetterPageCounts.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/LayoutValues.h"
#include "platform/office/Uno.h"

#include <algorithm>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XDependentTextField.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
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
    const LayoutValues::ControllersLocked locked(document);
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

    // Most letters already carry the right count (the prototype's): only
    // the others change.
    std::vector<std::pair<uno::Reference<text::XDependentTextField>, int>> values;
    for (size_t i = 0; i < letters.size(); ++i)
        values.emplace_back(letters[i].field, counts[i]);
    LayoutValues::set(document, values);
}

QList<int> letterStartPages(const uno::Reference<frame::XModel> &document)
{
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XEnumeration> fields = supplier->getTextFields()->createEnumeration();
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    const LayoutValues::ControllersLocked locked(document);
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
