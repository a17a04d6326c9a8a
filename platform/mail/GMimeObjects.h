#pragma once

// What the GMime code of this library shares: GMime set up once, and its
// objects owned as C++ owns things. Private to platform/mail.
#include <gmime/gmime.h>
#include <memory>
#include <mutex>

namespace GMimeObjects {

inline void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

struct Deleter
{
    void operator()(void *object) const
    {
        if (object)
            g_object_unref(object);
    }
};

} // namespace GMimeObjects

template <typename T> using Owned = std::unique_ptr<T, GMimeObjects::Deleter>;
