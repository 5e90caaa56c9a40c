// Included before every C++ source of the x86 build (CMakeLists.txt). The standard library
// declares its string and stream templates as instantiated in its own compiled library; the
// copies there carry exception tables that keep each of their functions in a module whether it
// is called or not (about 35 KB of vextlink.dll). Without those declarations each source
// instantiates what it calls, built as the rest of the module is, and the link keeps only that.
#pragma once

#include <bits/c++config.h>

#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE 0
