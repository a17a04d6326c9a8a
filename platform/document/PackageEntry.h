#pragma once

#include "platform/document/OdfPackage.h"

#include <QByteArray>
#include <memory>

// A file of a package to be written: either bytes in memory or an entry of
// a package that was read, unpacked only when it is written.
struct PackageEntry
{
    std::shared_ptr<OdfPackage> package;
    QString name;
    QByteArray bytes;

    bool isNull() const { return !package && bytes.isEmpty(); }
    QByteArray data() const { return package ? package->entry(name) : bytes; }
    bool sameContent(const PackageEntry &other) const
    {
        if (package && package == other.package && name == other.name)
            return true;
        if (package && other.package)
            return OdfPackage::sameEntry(*package, name, *other.package, other.name);
        return data() == other.data();
    }
};
