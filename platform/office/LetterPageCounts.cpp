#include "platform/office/LetterPageCounts.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/LayoutValues.h"
#include "platform/office/Uno.h"

#include <algorithm>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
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
    int page = 0; // as laid out
};

struct LetterPages
{
    int start = 0; // as printed
    int count = 1;
    // Pages after a blank page that does not print, laid out, with their
    // number in the letter as printed.
    std::vector<std::pair<int, int>> afterBlank;
};

// The pages of letters starting on the laid out pages `starts` (in order),
// as printed. The office moves to a page only when it holds text: a blank
// page it put in refuses, and is left out where blank pages do not print.
// Every call goes to the office and back: one for each page of a letter
// but its first.
std::vector<LetterPages> pagesOf(
    const std::vector<int> &starts, const uno::Reference<text::XPageCursor> &pages, bool printsBlank)
{
    std::vector<LetterPages> letters(starts.size());
    if (starts.empty())
        return letters;
    pages->jumpToLastPage();
    const int lastPage = pages->getPage();
    int blanksBefore = 0; // left out of what is printed so far
    for (size_t i = 0; i < starts.size(); ++i) {
        letters[i].start = starts[i] - blanksBefore;
        const int next = i + 1 < starts.size() ? starts[i + 1] : lastPage + 1;
        int printed = 1;
        int lastWithText = starts[i];
        for (int page = starts[i] + 1; page < next; ++page) {
            if (pages->jumpToPage(sal_Int16(page))) {
                ++printed;
                if (!printsBlank && lastWithText < page - 1)
                    letters[i].afterBlank.emplace_back(page, printed);
                lastWithText = page;
            } else if (!printsBlank) {
                ++blanksBefore;
            }
        }
        // A blank page before the next letter is no page of this one.
        letters[i].count = printsBlank ? lastWithText - starts[i] + 1 : printed;
    }
    return letters;
}

} // namespace

bool printsBlankPages(const uno::Reference<frame::XModel> &document)
{
    const uno::Reference<beans::XPropertySet> settings(
        uno::Reference<lang::XMultiServiceFactory>(document, uno::UNO_QUERY_THROW)
            ->createInstance("com.sun.star.text.DocumentSettings"),
        uno::UNO_QUERY_THROW);
    bool prints = true;
    settings->getPropertyValue("PrintEmptyPages") >>= prints;
    return prints;
}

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
        letters.push_back({ field, 0 });
    if (letters.empty())
        return;

    // Where each letter starts as laid out, and the pages it prints, all
    // read before anything changes: a change in between would have the
    // office lay the pages out again.
    const bool printsBlank = printsBlankPages(document);
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    // Every call goes to the office and back: the view is not redrawn for
    // each move, and each letter's start is asked for once.
    const LayoutValues::ControllersLocked locked(document);
    for (LetterStart &letter : letters) {
        cursor->gotoRange(letter.field->getAnchor(), false);
        letter.page = pages->getPage();
    }
    std::stable_sort(letters.begin(), letters.end(),
        [](const LetterStart &a, const LetterStart &b) { return a.page < b.page; });
    std::vector<int> starts;
    for (const LetterStart &letter : letters)
        starts.push_back(letter.page);
    const std::vector<LetterPages> printed = pagesOf(starts, pages, printsBlank);
    cursor->gotoStart(false);

    // Most letters already carry the right count (the prototype's): only
    // the others change.
    std::vector<std::pair<uno::Reference<text::XDependentTextField>, int>> values;
    for (size_t i = 0; i < letters.size(); ++i)
        values.emplace_back(letters[i].field, printed[i].count);
    // The page numbers of a letter count from its start as laid out: a
    // blank page inside it that does not print would show as a number
    // missing. They count on from the page after it.
    const auto numberOnAfterBlanks = [&] {
        int inserted = 0;
        for (const LetterPages &letter : printed) {
            for (const auto &[page, number] : letter.afterBlank) {
                const uno::Reference<beans::XPropertySet> numbering(
                    uno::Reference<lang::XMultiServiceFactory>(document, uno::UNO_QUERY_THROW)
                        ->createInstance("com.sun.star.text.TextField.ReferencePageSet"),
                    uno::UNO_QUERY_THROW);
                numbering->setPropertyValue("On", uno::Any(true));
                numbering->setPropertyValue("Offset", uno::Any(sal_Int16(number - 1)));
                pages->jumpToPage(sal_Int16(page));
                cursor->getText()->insertTextContent(
                    uno::Reference<text::XTextRange>(cursor, uno::UNO_QUERY_THROW),
                    uno::Reference<text::XTextContent>(numbering, uno::UNO_QUERY_THROW), false);
                ++inserted;
            }
        }
        cursor->gotoStart(false);
        return inserted;
    };
    LayoutValues::set(document, values, numberOnAfterBlanks);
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
    std::vector<int> starts;
    while (fields->hasMoreElements()) {
        const uno::Reference<lang::XServiceInfo> field(fields->nextElement(), uno::UNO_QUERY);
        if (!field.is() || !field->supportsService("com.sun.star.text.TextField.ReferencePageSet"))
            continue;
        // A letter counts its pages from 1 there; the page after a blank
        // page inside it counts on.
        sal_Int16 offset = 0;
        uno::Reference<beans::XPropertySet>(field, uno::UNO_QUERY_THROW)->getPropertyValue("Offset")
            >>= offset;
        if (offset != 0)
            continue;
        cursor->gotoRange(
            uno::Reference<text::XTextContent>(field, uno::UNO_QUERY_THROW)->getAnchor(), false);
        starts.push_back(pages->getPage());
    }
    std::sort(starts.begin(), starts.end());
    QList<int> printed;
    if (printsBlankPages(document)) {
        printed = QList<int>(starts.begin(), starts.end());
    } else {
        for (const LetterPages &letter : pagesOf(starts, pages, false))
            printed.append(letter.start);
    }
    cursor->gotoStart(false);
    return printed;
}

} // namespace LetterPageCounts
