#include "platform/office/LetterPageReferences.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/LayoutValues.h"
#include "platform/office/Uno.h"

#include <QHash>
#include <QSet>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XReferenceMarksSupplier.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <map>
#include <vector>

using namespace css;

namespace LetterPageReferences {

namespace {

using Settings = std::map<int, uno::Reference<text::XDependentTextField>>;

QSet<QString> namesOf(const uno::Reference<container::XNameAccess> &names)
{
    QSet<QString> set;
    if (names.is()) {
        for (const rtl::OUString &name : names->getElementNames())
            set.insert(Uno::toQString(name));
    }
    return set;
}

} // namespace

void update(const uno::Reference<frame::XModel> &document)
{
    // Every call goes to the office and back: the names come in one list
    // each, and each letter costs a look at the page it starts on and the
    // page its target is on.
    const uno::Reference<container::XNameAccess> bookmarks
        = uno::Reference<text::XBookmarksSupplier>(document, uno::UNO_QUERY_THROW)->getBookmarks();
    QSet<QString> bookmarkNames = namesOf(bookmarks);
    // A bookmark at each letter's start names the variable and the target
    // the letter refers to.
    std::vector<LetterNumbering::PageReferenceMark> marks;
    std::vector<rtl::OUString> markNames;
    for (auto name = bookmarkNames.begin(); name != bookmarkNames.end();) {
        LetterNumbering::PageReferenceMark mark = LetterNumbering::pageReferenceMark(*name);
        if (mark.variable.isEmpty()) {
            ++name;
            continue;
        }
        marks.push_back(std::move(mark));
        markNames.push_back(Uno::toOUString(*name));
        name = bookmarkNames.erase(name);
    }
    if (marks.empty())
        return;
    const uno::Reference<text::XReferenceMarksSupplier> referenceMarksSupplier(document, uno::UNO_QUERY);
    const uno::Reference<container::XNameAccess> referenceMarks = referenceMarksSupplier.is()
        ? referenceMarksSupplier->getReferenceMarks()
        : uno::Reference<container::XNameAccess>();
    const QSet<QString> referenceMarkNames = namesOf(referenceMarks);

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

    std::vector<std::pair<uno::Reference<text::XDependentTextField>, int>> values;
    {
        const LayoutValues::ControllersLocked locked(document);
        // Where the letters set each variable, by the page they start on.
        // A variable's dependent fields are its settings only.
        QHash<QString, Settings> settings;
        for (const LetterNumbering::PageReferenceMark &mark : marks) {
            if (settings.contains(mark.variable))
                continue;
            Settings &byPage = settings[mark.variable];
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
        for (const LetterNumbering::PageReferenceMark &mark : marks) {
            const bool isBookmark = bookmarkNames.contains(mark.target);
            if (!isBookmark && !referenceMarkNames.contains(mark.target))
                continue;
            const int page = pageOf(uno::Reference<text::XTextContent>(
                (isBookmark ? bookmarks : referenceMarks)->getByName(Uno::toOUString(mark.target)),
                uno::UNO_QUERY_THROW)
                                        ->getAnchor()
                                        ->getStart());
            const Settings &byPage = settings[mark.variable];
            auto letter = byPage.upper_bound(page);
            if (letter == byPage.begin())
                continue;
            --letter;
            values.emplace_back(letter->second, page - letter->first + 1);
        }
        cursor->gotoStart(false);
    }
    LayoutValues::set(document, values);
    // Read once: they would only crowd the bookmarks the user sees (and a
    // Word file cuts their long names to the same forty characters).
    LayoutValues::quietly(document, [&] {
        for (const rtl::OUString &name : markNames)
            uno::Reference<lang::XComponent>(bookmarks->getByName(name), uno::UNO_QUERY_THROW)->dispose();
    });
}

} // namespace LetterPageReferences
