// A loaded library's handle.
#pragma once

namespace vext::platform {

// Identifies a loaded library: its instance handle on Win32; on the simulation, the library's
// resource directory (platform/dialog_template.h), which stands for the resource section.
using ModuleHandle = const void*;

// The library that this code is part of, kept by the library's entry on the first process
// attach; null until then. Defined by the library entry (platform/*/module_entry.cpp), which
// only a library that holds resources links.
ModuleHandle thisModule();

}  // namespace vext::platform
