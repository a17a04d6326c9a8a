#include "platform/office/LetterPageReferences.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/LayoutValues.h"
#include "platform/office/LetterPageCounts.h"
#include "platform/office/Uno.h"

#include <QHash>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <map>
#include <vector>

using namespace css;

namespace LetterPageReferences {

void update(const uno::Reference<frame::XModel> &document)
{
    // Every call goes to the office and back: the bookmarks' names come in
    // one list, and each letter costs a look at the page it starts on and
    // the page its target is on (and, where blank pages do not print, at
    // each page between).
    const uno::Reference<container::XNameAccess> bookmarks
        = uno::Reference<text::XBookmarksSupplier>(document, uno::UNO_QUERY_THROW)->getBookmarks();
    struct Mark
    {
        rtl::OUString bookmark;
        QString variable;
    };
    std::vector<Mark> marks;
    for (const rtl::OUString &name : bookmarks->getElementNames()) {
        const QString variable = LetterNumbering::pageReferenceVariable(Uno::toQString(name));
        if (!variable.isEmpty())
            marks.push_back({ name, variable });
    }
    if (marks.empty())
        return;

    const uno::Reference<container::XNameAccess> masters
        = uno::Reference<text::XTextFieldsSupplier>(document, uno::UNO_QUERY_THROW)->getTextFieldMasters();
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    const auto pageOf = [&](const uno::Reference<text::XTextRange> &range) {
        cursor->gotoRange(range, false);
        return int(pages->getPage());
    };
    // Where blank pages do not print, one the office put in is no page of
    // the letter's (its footers count on past it). The office refuses to
    // move to such a page.
    const bool printsBlank = LetterPageCounts::printsBlankPages(document);
    std::map<int, bool> blank;
    const auto blanksBetween = [&](int first, int last) {
        int blanks = 0;
        for (int page = first + 1; !printsBlank && page < last; ++page) {
            if (!blank.contains(page))
                blank[page] = !pages->jumpToPage(sal_Int16(page));
            blanks += blank[page];
        }
        return blanks;
    };

    std::vector<std::pair<uno::Reference<text::XDependentTextField>, int>> values;
    {
        const LayoutValues::ControllersLocked locked(document);
        // Where the letters set each variable, by the page they start on.
        // A variable's dependent fields are its settings only.
        QHash<QString, std::map<int, uno::Reference<text::XDependentTextField>>> settings;
        for (const Mark &mark : marks) {
            if (settings.contains(mark.variable))
                continue;
            auto &byPage = settings[mark.variable];
            const rtl::OUString master
                = "com.sun.star.text.fieldmaster.SetExpression." + Uno::toOUString(mark.variable);
            if (!masters->hasByName(master))
                continue;
            uno::Sequence<uno::Reference<text::XDependentTextField>> fields;
            uno::Reference<beans::XPropertySet>(masters->getByName(master), uno::UNO_QUERY_THROW)
                ->getPropertyValue("DependentTextFields")
                >>= fields;
            for (const uno::Reference<text::XDependentTextField> &field : std::as_const(fields))
                byPage.emplace(pageOf(field->getAnchor()), field);
        }
        // Each target counts from the start of its letter: the last to
        // start before it.
        for (const Mark &mark : marks) {
            const int page = pageOf(
                uno::Reference<text::XTextContent>(bookmarks->getByName(mark.bookmark), uno::UNO_QUERY_THROW)
                    ->getAnchor());
            const auto &byPage = settings[mark.variable];
            auto letter = byPage.upper_bound(page);
            if (letter == byPage.begin())
                continue;
            --letter;
            values.emplace_back(
                letter->second, page - letter->first + 1 - blanksBetween(letter->first, page));
        }
        cursor->gotoStart(false);
    }
    LayoutValues::set(document, values);
}

} // namespace LetterPageReferences
