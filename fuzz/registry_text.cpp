// The simulated registry's text form: any file is parsed without harm, whole or not at all, and
// a tree that the parser accepts, written by the store's writer, parses back to the same tree
// (and is written the same again). A writer that writes what its own parser refuses would leave
// a registry that no later write can replace.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/windows/registry_store.h"

namespace {

using vext::sim::RegistryTree;

// Where two trees differ, or an empty string: every key with its path as written, every value
// in order with its name, type and data (the store's own comparison must agree).
std::string difference(const RegistryTree& a, const RegistryTree& b) {
    if (a.keys().size() != b.keys().size()) {
        return "the number of keys";
    }
    auto ia = a.keys().begin();
    auto ib = b.keys().begin();
    for (; ia != a.keys().end(); ++ia, ++ib) {
        const auto& ka = ia->second;
        const auto& kb = ib->second;
        if (ia->first != ib->first || ka.path != kb.path) {
            return "the key [" + ka.path + "]";
        }
        if (ka.values.size() != kb.values.size()) {
            return "the number of values of [" + ka.path + "]";
        }
        for (size_t i = 0; i < ka.values.size(); ++i) {
            const auto& va = ka.values[i];
            const auto& vb = kb.values[i];
            if (va != vb) {
                return "the value \"" + va.name + "\" of [" + ka.path + "]";
            }
        }
    }
    return "";
}

[[noreturn]] void fail(const std::string& what, const std::string& written) {
    std::fprintf(stderr, "registry round trip: %s\n--- written:\n%s---\n", what.c_str(),
                 written.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    RegistryTree tree;
    std::string error;
    if (!tree.parse(text, &error)) {
        // All or nothing: a file that does not parse gives no keys, and the reason names a line.
        if (error.rfind("line ", 0) != 0) {
            fail("a refusal that names no line: " + error, text);
        }
        if (!tree.keys().empty()) {
            fail("a refused file left keys behind", text);
        }
        return 0;
    }
    // What the parser accepts is within the limits that the store holds its callers to.
    if (!tree.check(&error)) {
        fail("the parser took what the store refuses: " + error, text);
    }
    const std::string written = tree.format();
    RegistryTree again;
    if (!again.parse(written, &error)) {
        fail("the writer's text does not parse: " + error, written);
    }
    const std::string where = difference(tree, again);
    if (!where.empty()) {
        fail("the tree read back differs in " + where, written);
    }
    if (!(tree == again)) {
        fail("the store's comparison sees a difference where there is none", written);
    }
    if (again.format() != written) {
        fail("the tree read back is written differently", written);
    }
    return 0;
}
