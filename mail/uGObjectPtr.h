// Owning pointer to a GObject (GMime's messages, parts, streams, ...): drops its reference when it
// goes out of scope. Included by mail/*.cpp only, so GLib stays out of every other layer.
#pragma once
#include <glib-object.h>
#include <utility>

template <typename T>
class TGObjectPtr {
public:
    TGObjectPtr() = default;
    // Takes over a reference the caller owns (the result of a *_new function).
    explicit TGObjectPtr(T* owned)
        : FObject(owned)
    {
    }
    TGObjectPtr(const TGObjectPtr&) = delete;
    TGObjectPtr& operator=(const TGObjectPtr&) = delete;
    TGObjectPtr(TGObjectPtr&& other) noexcept
        : FObject(std::exchange(other.FObject, nullptr))
    {
    }
    TGObjectPtr& operator=(TGObjectPtr&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.FObject, nullptr));
        return *this;
    }
    ~TGObjectPtr() { reset(); }

    void reset(T* owned = nullptr)
    {
        if (FObject)
            g_object_unref(FObject);
        FObject = owned;
    }
    // Gives up ownership: the caller now holds the reference.
    T* release() { return std::exchange(FObject, nullptr); }
    T* get() const { return FObject; }
    T* operator->() const { return FObject; }
    explicit operator bool() const { return FObject != nullptr; }

private:
    T* FObject = nullptr;
};
