#include "platform/office/LetterPageReferences.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/LayoutValues.h"
#include "platform/office/Uno.h"

#include <algorithm>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XReferenceMarksSupplier.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <vector>

using namespace css;

namespace LetterPageReferences {

namespace {

// Where the named bookmark, or else reference mark, starts; null when
// neither exists.
uno::Reference<text::XTextRange> targetOf(const uno::Reference<container::XNameAccess> &bookmarks,
    const uno::Reference<container::XNameAccess> &referenceMarks, const rtl::OUString &name)
{
    for (const uno::Reference<container::XNameAccess> &marks : { bookmarks, referenceMarks }) {
        if (marks.is() && marks->hasByName(name))
            return uno::Reference<text::XTextContent>(marks->getByName(name), uno::UNO_QUERY_THROW)
                ->getAnchor()
                ->getStart();
    }
    return {};
}

} // namespace

void update(const uno::Reference<frame::XModel> &document)
{
    // Each letter's references have a variable of their own, named after
    // the letter's target: found among the variables, not by going through
    // every field of a long document.
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XNameAccess> masters = supplier->getTextFieldMasters();
    const rtl::OUString prefix = "com.sun.star.text.fieldmaster.SetExpression.";
    struct Reference
    {
        uno::Reference<text::XDependentTextField> field;
        rtl::OUString target;
    };
    std::vector<Reference> references;
    for (const rtl::OUString &name : masters->getElementNames()) {
        if (!name.startsWith(prefix))
            continue;
        const QString target
            = LetterNumbering::pageReferenceTarget(Uno::toQString(name.copy(prefix.getLength())));
        if (target.isEmpty())
            continue;
        const uno::Reference<beans::XPropertySet> master(masters->getByName(name), uno::UNO_QUERY_THROW);
        uno::Sequence<uno::Reference<text::XDependentTextField>> fields;
        master->getPropertyValue("DependentTextFields") >>= fields;
        // The variable is set once, at the letter's start; the others read it.
        for (const uno::Reference<text::XDependentTextField> &field : std::as_const(fields)) {
            const uno::Reference<lang::XServiceInfo> info(field, uno::UNO_QUERY);
            if (info.is() && info->supportsService("com.sun.star.text.TextField.SetExpression")) {
                references.push_back({ field, Uno::toOUString(target) });
                break;
            }
        }
    }
    if (references.empty())
        return;

    const uno::Reference<container::XNameAccess> bookmarks
        = uno::Reference<text::XBookmarksSupplier>(document, uno::UNO_QUERY_THROW)->getBookmarks();
    const uno::Reference<text::XReferenceMarksSupplier> marksSupplier(document, uno::UNO_QUERY);
    const uno::Reference<container::XNameAccess> referenceMarks
        = marksSupplier.is() ? marksSupplier->getReferenceMarks() : uno::Reference<container::XNameAccess>();
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    std::vector<std::pair<uno::Reference<text::XDependentTextField>, int>> values;
    {
        const LayoutValues::ControllersLocked locked(document);
        for (const Reference &reference : references) {
            const uno::Reference<text::XTextRange> target
                = targetOf(bookmarks, referenceMarks, reference.target);
            if (!target.is())
                continue;
            cursor->gotoRange(reference.field->getAnchor(), false);
            const int letterStart = pages->getPage();
            cursor->gotoRange(target, false);
            values.emplace_back(reference.field, std::max(1, pages->getPage() - letterStart + 1));
        }
        cursor->gotoStart(false);
    }
    LayoutValues::set(document, values);
}

} // namespace LetterPageReferences
