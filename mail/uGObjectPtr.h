// Owning pointer for GObjects (GMime streams, parsers, messages, filters): releases its reference
// with g_object_unref. Included only by mail/*.cpp, which are the only files that see GLib.
#pragma once
#include <glib-object.h>
#include <memory>

struct TGObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};

template <typename T>
using TGObjectPtr = std::unique_ptr<T, TGObjectUnref>;
