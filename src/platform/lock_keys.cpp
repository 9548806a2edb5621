#include "platform/lock_keys.h"

#include <dlfcn.h>

namespace tzo {

namespace {

// The few Xlib/XKB entry points needed, looked up at run time so that the
// program neither links nor builds against Xlib: on Wayland or without a
// display the library may be missing altogether.
using Display = void;
using Atom = unsigned long;
using OpenDisplayFn = Display* (*)(const char*);
using InternAtomFn = Atom (*)(Display*, const char*, int);
using GetNamedIndicatorFn = int (*)(Display*, Atom, int*, int*, void*, int*);

struct X11Indicators {
    Display* display = nullptr;
    GetNamedIndicatorFn getNamedIndicator = nullptr;
    Atom caps = 0;
    Atom num = 0;
    Atom scroll = 0;

    bool ready() const { return display != nullptr && getNamedIndicator != nullptr; }

    bool state(Atom name) const {
        int index = 0;
        int on = 0;
        int real = 0;
        if (getNamedIndicator(display, name, &index, &on, nullptr, &real) == 0) {
            return false;
        }
        return on != 0;
    }
};

X11Indicators connect() {
    X11Indicators x;
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        return x;
    }
    auto openDisplay = reinterpret_cast<OpenDisplayFn>(dlsym(library, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtomFn>(dlsym(library, "XInternAtom"));
    x.getNamedIndicator =
        reinterpret_cast<GetNamedIndicatorFn>(dlsym(library, "XkbGetNamedIndicator"));
    if (openDisplay == nullptr || internAtom == nullptr || x.getNamedIndicator == nullptr) {
        x.getNamedIndicator = nullptr;
        return x;
    }
    x.display = openDisplay(nullptr);
    if (x.display != nullptr) {
        x.caps = internAtom(x.display, "Caps Lock", 0);
        x.num = internAtom(x.display, "Num Lock", 0);
        x.scroll = internAtom(x.display, "Scroll Lock", 0);
    }
    return x;
}

}  // namespace

std::optional<LockKeyStates> readX11LockKeyStates() {
    static const X11Indicators x = connect();
    if (!x.ready()) {
        return std::nullopt;
    }
    LockKeyStates states;
    states.capsLock = x.state(x.caps);
    states.numLock = x.state(x.num);
    states.scrollLock = x.state(x.scroll);
    return states;
}

}  // namespace tzo
