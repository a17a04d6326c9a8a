#pragma once

#include "platform/document/SourceSnapshot.h"

#include <QString>
#include <memory>
#include <pugixml.hpp>

// Where the page style of a fragment's first page comes from: its first
// paragraph's automatic style, or the common style, or the default page
// style when the fragment starts its document. Resolved when a page break
// needs it, so copying needs no look at the styles.
struct PageStart
{
    QString masterPage;
    QString commonStyle;
    bool startsDocument = false;
};

// The content of a Fragment: copies of the blocks and where they came from.
struct FragmentData
{
    std::shared_ptr<const SourceSnapshot> source;
    // Children of the document element are the copied blocks.
    pugi::xml_document blocks;
    int blockCount = 0;
    PageStart pageStart;
};
