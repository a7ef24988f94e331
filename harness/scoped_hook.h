// SPDX-License-Identifier: MIT
// scoped_hook.h -- one of the process's global seams, or its working directory, set for a scope and put back at its end
//
// The platform's seams (platform::setTickCountSource, setShowTimeSource,
// setDialogHandler, setDisplayModeHandler, setDesktopFullscreen) are process
// globals: a test that sets one and resets it by hand at the end of its body
// leaves it set when an ASSERT returns early, and every later test of the
// same program inherits it. A ScopedHook resets it (to the setter's empty
// value: the real clock, no handler, false) in its destructor:
//     ScopedHook clock(platform::setTickCountSource, [&] { return now; });
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

class ScopedHook {
public:
    template <class Value, class Handler>
    ScopedHook(void (*set)(Value), Handler&& handler) : reset([set] { set(Value{}); })
    {
        set(Value(std::forward<Handler>(handler)));
    }
    ~ScopedHook() { reset(); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    std::function<void()> reset;
};

// The working directory, the other process global the tests change (the
// programs read their data from it): back to the previous one at the end.
class ScopedCurrentPath {
public:
    explicit ScopedCurrentPath(const std::filesystem::path& folder) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentPath()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
    }
    ScopedCurrentPath(const ScopedCurrentPath&) = delete;
    ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

private:
    std::filesystem::path previous;
};
