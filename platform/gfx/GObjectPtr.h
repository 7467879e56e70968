#pragma once

#include <glib-object.h>
#include <memory>

namespace lumora::gfx {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

// Owns one reference to a GObject (Pango layouts, contexts, font maps).
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

} // namespace lumora::gfx
