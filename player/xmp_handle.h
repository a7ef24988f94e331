// SPDX-License-Identifier: MIT
// xmp_handle.h -- owning handle of a libxmp context
#pragma once

#include <xmp.h>

#include <memory>
#include <type_traits>

struct XmpContextDeleter {
    void operator()(std::remove_pointer_t<xmp_context>* ctx) const { xmp_free_context(ctx); }
};
// Frees the context (and the module loaded into it) when it goes.
using XmpHandle = std::unique_ptr<std::remove_pointer_t<xmp_context>, XmpContextDeleter>;
