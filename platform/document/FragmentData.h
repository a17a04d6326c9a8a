#pragma once

#include "SourceSnapshot.h"

#include <QString>
#include <memory>
#include <pugixml.hpp>

// The content of a Fragment: copies of the blocks and where they came from.
struct FragmentData
{
    std::shared_ptr<const SourceSnapshot> source;
    // Children of the document element are the copied blocks.
    pugi::xml_document blocks;
    int blockCount = 0;
    // The page style the fragment's first page had in its own document.
    QString firstMasterPage;
};
